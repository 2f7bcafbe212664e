#include "shell/updater/https_fetch.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "test_support.h"

namespace vexmar::updater {
namespace {

using testing::TempDir;
using testing::TestServer;
using testing::write_file;

// Whether a client with no TLS floor of its own reaches `url`: it shows that a refusal by
// https_get is the updater's, not the system's OpenSSL settings'.
bool reached_without_a_floor(const std::string& url, const std::string& ca_pem) {
  CURL* curl = curl_easy_init();
  curl_blob blob{const_cast<char*>(ca_pem.data()), ca_pem.size(), CURL_BLOB_COPY};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return code == CURLE_OK;
}

// Debian's OpenSSL refuses TLS 1.1 by itself; ctest runs these tests under
// legacy_tls_openssl.cnf, which allows it, as some systems do.
TEST(HttpsFetch, RequiresTls1_2OrNewer) {
  TempDir served;
  write_file(served.path() / "latest.json", "{}");
  struct Case {
    const char* name;
    TestServer::Tls tls;
    bool fetched;
  };
  const Case cases[] = {
      {"a server of TLS 1.2 and 1.3", TestServer::Tls::Current, true},
      {"a server of TLS 1.1 and older", TestServer::Tls::V1_1Only, false},
  };
  for (const auto& c : cases) {
    TestServer server(served.path(), c.tls);
    std::string url = server.url("/latest.json");
    ASSERT_TRUE(reached_without_a_floor(url, server.ca_pem()))
        << c.name << ": this process's OpenSSL refuses the server by itself; run the test through ctest, "
        << "which sets OPENSSL_CONF";
    std::string body;
    FetchCallbacks callbacks;
    callbacks.on_chunk = [&body](std::span<const unsigned char> chunk) {
      body.append(chunk.begin(), chunk.end());
    };
    auto status = https_get(url, server.ca_pem(), FetchLimits{}, callbacks);
    EXPECT_EQ(static_cast<bool>(status), c.fetched) << c.name << ": " << (status ? body : status.error());
    if (!c.fetched && !status) {
      EXPECT_NE(status.error().find("protocol version"), std::string::npos)
          << c.name << ": " << status.error();
    }
  }
}

}  // namespace
}  // namespace vexmar::updater
