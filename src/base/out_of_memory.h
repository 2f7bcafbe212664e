// Memory exhaustion answered as one error text, at the edge where the file or the step it
// concerns is known, instead of an exception that ends a worker as a "panic".
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/result.h"

namespace vexmar {

inline std::string not_enough_memory_to_load(const std::string& path) {
  return "Not enough memory to load '" + path + "'";
}

// Runs `body` (which answers a Result) and answers its result; when memory runs out inside
// it (std::bad_alloc, or std::length_error for a size no container can hold) answers `text`
// instead. The text is made before the body runs, so answering it allocates nothing.
template <typename Body>
auto unless_out_of_memory(std::string text, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return fail(std::move(text));
}

}  // namespace vexmar
