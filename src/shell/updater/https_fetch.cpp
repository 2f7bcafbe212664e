/*
 * Downloads one https resource with libcurl and hands the body to the caller's callbacks as it
 * arrives, without collecting it. https_get sets up a handle and a Transfer on its own stack, and
 * libcurl passes that Transfer back to write_body and check_deadline during the blocking perform
 * call. Those two stop a transfer by returning an error and leave a flag saying why, which
 * https_get reads afterwards to choose the message. on_start comes before the first chunk, and
 * once for a successful empty body.
 */
#include "shell/updater/https_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "shell/updater/update_errors.h"

namespace vexmar::updater {
namespace {

// Limits and callbacks are borrowed from https_get's caller, which is enough because the transfer
// ends before https_get returns.
struct Transfer {
  CURL* handle = nullptr;
  const FetchLimits* limits = nullptr;
  const FetchCallbacks* callbacks = nullptr;
  bool started = false;
  std::uint64_t received = 0;
  bool too_large = false;
  std::chrono::steady_clock::time_point deadline{};
  bool deadline_passed = false;
};

void start_once(Transfer& transfer) {
  if (transfer.started) return;
  transfer.started = true;
  // libcurl gives -1 when the server announced no length; `announced` then stays empty, which
  // differs from an announced length of 0.
  curl_off_t length = -1;
  std::optional<std::uint64_t> announced;
  if (curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    announced = static_cast<std::uint64_t>(length);
  }
  if (transfer.callbacks->on_start) transfer.callbacks->on_start(announced);
}

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  // Tested before the chunk is counted or passed on. With a limit of 100 and 90 received, 10 more
  // bytes pass, while 11 make 101 and stop the transfer without reaching on_chunk. A limit of 0
  // means none.
  if (transfer.limits->max_bytes != 0 && transfer.received + bytes > transfer.limits->max_bytes) {
    transfer.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  start_once(transfer);
  transfer.received += bytes;
  if (transfer.callbacks->on_chunk) {
    transfer.callbacks->on_chunk({reinterpret_cast<const unsigned char*>(data), bytes});
  }
  return bytes;
}

// libcurl calls this at least once a second while a transfer runs, data or not.
int check_deadline(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (std::chrono::steady_clock::now() < transfer.deadline) return 0;
  transfer.deadline_passed = true;
  // Any non-zero result makes libcurl abort the transfer.
  return 1;
}

void global_init_once() {
  static std::once_flag once;
  // Fetches may start on several threads at once; call_once lets one initialise libcurl while the
  // others wait.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Status https_get(const std::string& url, const std::string& ca_pem, const FetchLimits& limits,
                 const FetchCallbacks& callbacks) {
  global_init_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return transfer_not_started();
  Transfer transfer{.handle = handle.get(), .limits = &limits, .callbacks = &callbacks};
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* curl = handle.get();

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // TLS 1.0 and 1.1 are broken, and some systems' OpenSSL still offers them.
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // Makes a status of 400 or above an error, so the body of an error page is not delivered as the
  // download.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Transfers run on worker threads, where signal-based DNS timeouts are unsafe.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "vexmar-updater");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
  // Together with the next option: a transfer slower than 1 byte per second for stall_timeout
  // seconds is given up.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall_timeout.count()));
  if (!ca_pem.empty()) {
    // CURL_BLOB_COPY makes libcurl keep its own copy, so `blob` may go out of scope before the
    // transfer.
    curl_blob blob{const_cast<char*>(ca_pem.data()), ca_pem.size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  // The deadline is kept here rather than by CURLOPT_TIMEOUT, which fails with the same code
  // as the connect and stall limits.
  if (limits.total_timeout.count() != 0) {
    transfer.deadline = std::chrono::steady_clock::now() + limits.total_timeout;
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_deadline);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves the progress callback off by default; without this line the deadline would
    // not be checked.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode code = curl_easy_perform(curl);
  // Both flags come before the general check, since a stopped transfer also returns an error code,
  // whose text would hide the real reason.
  if (transfer.too_large) {
    return response_too_large(limits.max_bytes);
  }
  if (transfer.deadline_passed) {
    return transfer_deadline_passed(limits.total_timeout);
  }
  if (code != CURLE_OK) {
    // libcurl may leave the buffer empty; the general text for the code then stands in.
    return fail(error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code)));
  }
  // An empty body never reaches write_body, so on_start is called here; after a body this does
  // nothing.
  start_once(transfer);
  return ok_status();
}

}  // namespace vexmar::updater
