// Running one command's work on its own thread with a 64 MiB stack, always joined.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/concurrency.h"
#include "base/os_error.h"
#include "base/result.h"
#include "merge/merge_errors.h"

namespace vexmar::merge {

constexpr size_t kWorkerStackBytes = size_t{64} << 20;

// Runs `body` on a new unnamed thread with a 64 MiB stack and waits for it. Answers
// "Failed to spawn thread: {os text}" when the thread cannot start, `panic_text` when the
// body ends by an exception, and otherwise the body's result.
template <typename T>
Result<T> run_on_worker(const std::function<Result<T>()>& body, const std::string& panic_text) {
  std::optional<Result<T>> result;
  bool panicked = false;
  int spawn_error = run_joined_thread([&] { result.emplace(body()); }, kWorkerStackBytes, panicked);
  if (spawn_error != 0) return fail(errors::failed_to_spawn_thread(os_error_text(spawn_error)));
  if (panicked || !result) return fail(panic_text);
  return std::move(*result);
}

}  // namespace vexmar::merge
