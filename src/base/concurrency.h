// The program's own threads: how many an operation may use, a fork-join loop over its tasks,
// and one joined thread with a stack of a chosen size. Every thread the program starts for its
// work goes through here.
#pragma once

#include <cstddef>
#include <functional>

namespace vexmar {

// Number of threads an operation may use (the machine's cores, at least 1).
size_t worker_count();

// Runs body(0) .. body(count - 1), spread over up to `threads` threads (the calling thread
// among them), and returns when all have run. Tasks are taken in ascending order. If a body
// throws, the remaining tasks are skipped and the first exception is rethrown here. When no
// thread can be started the calling thread runs everything.
void parallel_for(size_t count, const std::function<void(size_t)>& body, size_t threads = worker_count());

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end. Answers
// 0 when the thread ran, else the system's error number for why it could not start. An
// exception that ends `body` stays on its thread; `panicked` then says so.
int run_joined_thread(const std::function<void()>& body, size_t stack_bytes, bool& panicked);

}  // namespace vexmar
