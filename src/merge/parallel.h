// A small fork-join helper: the engine's own pool of std::threads for one operation.
#pragma once

#include <cstddef>
#include <functional>

namespace vexmar::merge {

// Number of threads an operation may use (the machine's cores, at least 1).
size_t worker_count();

// Runs body(0) .. body(count - 1), spread over up to `threads` threads (the calling thread
// among them), and returns when all have run. Tasks are taken in ascending order. If a body
// throws, the remaining tasks are skipped and the first exception is rethrown here. When no
// thread can be started the calling thread runs everything.
void parallel_for(size_t count, const std::function<void(size_t)>& body, size_t threads = worker_count());

}  // namespace vexmar::merge
