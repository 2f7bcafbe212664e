// Running one command's work on its own thread with a 64 MiB stack, always joined.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace vexmar::merge {

constexpr size_t kWorkerStackBytes = size_t{64} << 20;

// Runs `body` on a new unnamed thread with a 64 MiB stack and waits for it. Answers
// "Failed to spawn thread: {os text}" when the thread cannot start, `panic_text` when the
// body ends by an exception, and otherwise the body's result.
template <typename T>
Result<T> run_on_worker(const std::function<Result<T>()>& body, const std::string& panic_text);

// The untyped core: runs `body` on the thread; answers the spawn failure text, or nothing
// when the thread ran (`panicked` tells whether the body threw).
std::optional<std::string> run_joined_thread(const std::function<void()>& body, bool& panicked);

template <typename T>
Result<T> run_on_worker(const std::function<Result<T>()>& body, const std::string& panic_text) {
  std::optional<Result<T>> result;
  bool panicked = false;
  auto spawn_failure = run_joined_thread([&] { result.emplace(body()); }, panicked);
  if (spawn_failure) return fail(*spawn_failure);
  if (panicked || !result) return fail(panic_text);
  return std::move(*result);
}

}  // namespace vexmar::merge
