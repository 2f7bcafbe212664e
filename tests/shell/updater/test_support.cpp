/*
 * Makes keys, signature files and a local HTTPS server for the updater's tests. Signatures are
 * built with libsodium in the minisign layout: a signature over the data or its digest, then a
 * second one over that signature and the trusted comment. The server is a Python child process
 * that lives as long as its TestServer object. Its constructor returns once the port and the CA
 * certificate are known, so url() can be used at once.
 */
#include "test_support.h"

#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// Passed to the spawned server so that it runs with this process's environment.
extern char** environ;

namespace vexmar::updater::testing {

std::string to_base64(std::string_view bytes) {
  // The length includes the closing zero that sodium writes: 3 bytes need 4 characters and the
  // zero, so 5. The resize below removes it again.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

namespace {
std::string as_text(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
}  // namespace

TestKeyPair make_key_pair() {
  // A repeated call returns 1, not an error, so each key pair can start with it. It must come
  // before the random functions are used.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
  TestKeyPair keys;
  crypto_sign_keypair(keys.public_key.data(), keys.secret_key.data());
  // Ids are random, so two pairs differ in id unless a test copies it.
  randombytes_buf(keys.key_id.data(), keys.key_id.size());
  return keys;
}

std::string public_key_setting(const TestKeyPair& keys) {
  // The key line holds 2 + 8 + 32 = 42 bytes. It is encoded once as a line, and then again with
  // the whole file.
  std::string line = "Ed" + as_text(keys.key_id.data(), 8) + as_text(keys.public_key.data(), 32);
  return to_base64("untrusted comment: minisign public key\n" + to_base64(line) + "\n");
}

std::string signature_file(const TestKeyPair& keys, std::string_view data, bool prehashed,
                           std::string_view trusted_comment) {
  // Declared outside the branch because message may point into it until the signing below.
  std::array<unsigned char, 64> digest{};
  std::string_view message = data;
  if (prehashed) {
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size(), nullptr, 0);
    message = std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  std::array<unsigned char, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), keys.secret_key.data());
  // Covers the 64 raw signature bytes and the comment's text, without the "trusted comment: "
  // label. Changing either one breaks the global signature.
  std::string global_message = as_text(signature.data(), 64) + std::string(trusted_comment);
  std::array<unsigned char, 64> global{};
  crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), keys.secret_key.data());
  std::string line =
      std::string(prehashed ? "ED" : "Ed") + as_text(keys.key_id.data(), 8) + as_text(signature.data(), 64);
  return "untrusted comment: signature from minisign secret key\n" + to_base64(line) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + to_base64(as_text(global.data(), 64)) +
         "\n";
}

std::string release_signature_file(const TestKeyPair& keys, std::string_view data, std::string_view version,
                                   std::string_view platform) {
  // Writes the three words in the order that check_release_comment expects.
  return signature_file(keys, data, true, "vexmar " + std::string(version) + " " + std::string(platform));
}

TestServer::TestServer(const std::filesystem::path& root, Tls tls) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Kept in named strings because argv holds only pointers into them, which must stay valid until
  // the spawn.
  std::string root_text = root.string();
  std::string certs_text = certs_.path().string();
  // Without the TLS option its place holds a null, which ends the argument list there.
  const char* argv[] = {"/usr/bin/python3",
                        VEXMAR_UPDATER_TEST_SERVER,
                        "--root",
                        root_text.c_str(),
                        "--certs",
                        certs_text.c_str(),
                        tls == Tls::V1_1Only ? "--tls1_1-only" : nullptr,
                        nullptr};
  int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("could not start the test server");
  }
  // The parent's write end is closed by now, so if the server exits without a word, the read ends
  // instead of waiting forever.
  FILE* stream = ::fdopen(out[0], "r");
  char line[64] = {};
  if (!std::fgets(line, sizeof line, stream) || std::sscanf(line, "PORT %d", &port_) != 1) {
    std::fclose(stream);
    throw std::runtime_error("the test server did not start");
  }
  std::fclose(stream);
  // Read only after the port line has arrived, since the server is given this folder for its
  // certificates when it starts.
  ca_pem_ = read_file(certs_.path() / "ca.pem");
}

TestServer::~TestServer() {
  // Waiting after the signal reaps the child, and it ensures the server is gone before the
  // certificate folder, a member, is destroyed.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::string TestServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Binds to port 0 so that the system picks a free port, reads the number back and closes the
// socket without ever listening. Returns 0 if the bind fails. The port is not reserved afterwards.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return 0;
  }
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace vexmar::updater::testing
