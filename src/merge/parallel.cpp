#include "merge/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vexmar::merge {

size_t worker_count() {
  static const size_t count = std::max<size_t>(1, std::thread::hardware_concurrency());
  return count;
}

void parallel_for(size_t count, const std::function<void(size_t)>& body, size_t threads) {
  if (count == 0) return;
  threads = std::max<size_t>(1, std::min(threads, count));
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr first_error;
  std::mutex error_mutex;
  auto run = [&] {
    for (;;) {
      if (stop.load(std::memory_order_relaxed)) return;
      size_t task = next.fetch_add(1);
      if (task >= count) return;
      try {
        body(task);
      } catch (...) {
        std::lock_guard lock(error_mutex);
        if (!first_error) first_error = std::current_exception();
        stop = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(run);
    } catch (...) {
      // No thread, or no memory for one: fewer helpers, the calling thread still runs every
      // remaining task. Letting it escape would destroy the helpers started so far unjoined.
      break;
    }
  }
  run();
  for (auto& helper : helpers) helper.join();
  if (first_error) std::rethrow_exception(first_error);
}

}  // namespace vexmar::merge
