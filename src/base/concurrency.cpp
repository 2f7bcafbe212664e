#include "base/concurrency.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vexmar {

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

namespace {

struct ThreadJob {
  const std::function<void()>* body;
  bool panicked = false;
};

void* thread_main(void* argument) {
  auto* job = static_cast<ThreadJob*>(argument);
  try {
    (*job->body)();
  } catch (...) {
    // The detail is dropped: callers answer with a fixed text of their own.
    job->panicked = true;
  }
  return nullptr;
}

}  // namespace

int run_joined_thread(const std::function<void()>& body, size_t stack_bytes, bool& panicked) {
  pthread_attr_t attributes;
  int rc = pthread_attr_init(&attributes);
  if (rc != 0) return rc;
  rc = pthread_attr_setstacksize(&attributes, stack_bytes);
  ThreadJob job{&body};
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attributes, thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return rc;
  pthread_join(thread, nullptr);
  panicked = job.panicked;
  return 0;
}

}  // namespace vexmar
