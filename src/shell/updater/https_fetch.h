// HTTPS GET through libcurl with certificate and host-name verification always on, TLS 1.2 or
// newer, plain HTTP (also on redirects) refused and HTTP error statuses treated as failures.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"

namespace vexmar::updater {

struct FetchLimits {
  // Deadline of the whole transfer, connection included; zero for none.
  std::chrono::seconds total_timeout{0};
  std::chrono::seconds connect_timeout{15};
  // A transfer slower than one byte per second for this long is abandoned.
  std::chrono::seconds stall_timeout{60};
  std::uint64_t max_bytes = 0;
};

struct FetchCallbacks {
  // Once, before the first body bytes (or at the end of an empty body): the announced size.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  std::function<void(std::span<const unsigned char> chunk)> on_chunk;
};

// Fetches `url`, trusting only `ca_pem` when it is not empty and the system's authorities
// otherwise. Fails with transfer_deadline_passed when total_timeout ends it, response_too_large
// beyond max_bytes, and with the transfer's own error text otherwise.
Status https_get(const std::string& url, const std::string& ca_pem, const FetchLimits& limits,
                 const FetchCallbacks& callbacks);

}  // namespace vexmar::updater
