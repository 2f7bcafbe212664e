// Helpers for the updater's tests: temporary folders, minisign key pairs and signatures made
// with libsodium, and the loopback HTTPS server.
#pragma once

#include <sys/types.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace vexmar::updater::testing {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// The version the updater under test runs as: a fixed release below the 0.2.0 the tests
// offer, independent of the program's own version, which the build sets.
inline constexpr const char* kRunningVersion = "0.1.3";

std::string to_base64(std::string_view bytes);

struct TestKeyPair {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> public_key{};
  std::array<unsigned char, 64> secret_key{};
};

TestKeyPair make_key_pair();
// Base64 of a minisign public-key file, as UpdaterSettings carry it.
std::string public_key_setting(const TestKeyPair& keys);
// The minisign signature file's text of `data`, prehashed ("ED") or legacy ("Ed").
std::string signature_file(const TestKeyPair& keys, std::string_view data, bool prehashed = true,
                           std::string_view trusted_comment = "timestamp:1 file:artifact");
// The signature file of a release, as tools/sign_release.sh makes it: its trusted comment
// names the version and the platform ("vexmar 0.2.0 linux-x86_64").
std::string release_signature_file(const TestKeyPair& keys, std::string_view data, std::string_view version,
                                   std::string_view platform = "linux-x86_64");

// The HTTPS server of https_server.py serving `root`, with its own test authority; TLS 1.1 and
// nothing newer with `Tls::V1_1Only`.
class TestServer {
 public:
  enum class Tls { Current, V1_1Only };
  explicit TestServer(const std::filesystem::path& root, Tls tls = Tls::Current);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  int port() const { return port_; }
  std::string url(std::string_view path) const;
  const std::string& ca_pem() const { return ca_pem_; }

 private:
  TempDir certs_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string ca_pem_;
};

// A loopback port on which nothing listens.
int closed_port();

}  // namespace vexmar::updater::testing
