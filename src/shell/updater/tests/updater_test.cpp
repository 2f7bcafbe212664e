/*
 * Exercises the updater end to end against a local HTTPS server: checking for an offer,
 * downloading its artifact and replacing a program file. The fixture writes manifests and
 * artifacts into a served folder and builds updaters that run as version 0.1.3 on linux-x86_64.
 * The tests then look at the returned results and at the program's folder, where a refused update
 * must leave no trace.
 */
#include "shell/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"

namespace vexmar::updater {
namespace {

namespace fs = std::filesystem;
using testing::make_key_pair;
using testing::public_key_setting;
using testing::read_file;
using testing::signature_file;
using testing::TempDir;
using testing::TestKeyPair;
using testing::TestServer;
using testing::to_base64;
using testing::write_file;

const std::string kOldProgram = "#!/bin/sh\necho old\n";
// At 300,020 bytes the body is far larger than libcurl's default 16 KB buffer, so it arrives in
// several chunks.
const std::string kNewProgram = "#!/bin/sh\necho new\n" + std::string(300000, '#') + "\n";

// A served folder, a program to replace and a signing key, with the updater they make.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program starts with the unusual mode 0751, set explicitly so that the umask has no say.
    // The install test can then tell kept permission bits from default ones.
    write_file(program_dir_.path() / "vexmar", kOldProgram);
    ::chmod(program().c_str(), 0751);
  }

  fs::path program() const { return program_dir_.path() / "vexmar"; }

  // The leading slash is dropped because joining a folder with an absolute path would discard the
  // folder.
  void serve(const std::string& path, const std::string& contents) { write_file(served_.path() / path.substr(1), contents); }

  // Serves a manifest offering `version` whose artifact at `artifact_path` is signed by `signer`.
  void offer(const std::string& manifest_path, const std::string& version, const std::string& artifact_path = "/vexmar-new",
             const std::string& signature_text = "") {
    // An empty `signature_text` stands for a good signature of the new program by the fixture's
    // own key.
    std::string signature = signature_text.empty() ? signature_file(keys_, kNewProgram) : signature_text;
    serve(manifest_path, R"({"version": ")" + version + R"(", "notes": "Faster merges", "pub_date": "2026-12-01T10:00:00Z",
      "platforms": {"linux-x86_64": {"url": ")" + server_.url(artifact_path) + R"(", "signature": ")" +
                             to_base64(signature) + R"("}}})");
    // The artifact is stored at this path whatever `artifact_path` says, so a test can point the
    // manifest at a path where nothing was stored.
    serve("/vexmar-new", kNewProgram);
  }

  // Passes the test server's certificate as the only authority. Each call builds a fresh updater,
  // so what one call learns reaches the next only through the values the test hands over.
  Updater updater(std::vector<std::string> endpoints) const {
    return Updater(UpdaterSetup{std::move(endpoints), public_key_setting(keys_), "0.1.3", "linux-x86_64", program(),
                                server_.ca_pem()});
  }
  Updater updater() const { return updater({server_.url("/vexmar/latest.json")}); }

  // The order matters: the server is built from the served folder's path, and members are
  // destroyed in reverse, so the server goes before its folder does.
  TempDir served_;
  TempDir program_dir_;
  TestServer server_{served_.path()};
  TestKeyPair keys_ = make_key_pair();
};

TEST_F(UpdaterTest, NewerVersionIsOffered) {
  offer("/vexmar/latest.json", "0.2.0");
  auto found = updater().check();
  // The outer result tells whether the check worked, the optional inside it whether there is an
  // update. A double dereference unwraps both.
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  const UpdateOffer& update = **found;
  EXPECT_EQ(update.version, "0.2.0");
  EXPECT_EQ(update.current_version, "0.1.3");
  EXPECT_EQ(update.notes, "Faster merges");
  EXPECT_EQ(update.pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(update.url, server_.url("/vexmar-new"));
}

TEST_F(UpdaterTest, SameOrOlderVersionIsNoUpdate) {
  // Covers an equal version, an older patch, a pre-release of the running version, which ranks
  // below it, and an older minor version. All must give a successful check without an offer.
  for (const char* version : {"0.1.3", "0.1.2", "0.1.3-rc.1", "0.0.9"}) {
    offer("/vexmar/latest.json", version);
    auto found = updater().check();
    ASSERT_TRUE(found) << version << ": " << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
}

TEST_F(UpdaterTest, FallsBackToTheNextEndpoint) {
  offer("/second/latest.json", "0.2.0");
  serve("/invalid/latest.json", "<html>maintenance</html>");
  // Each list starts with an endpoint that fails in another way: a refused connection, a file that
  // does not exist, and a body that is not JSON. The second endpoint must answer each time.
  const std::vector<std::vector<std::string>> endpoint_lists = {
      {"https://127.0.0.1:" + std::to_string(testing::closed_port()) + "/vexmar/latest.json",
       server_.url("/second/latest.json")},
      {server_.url("/missing/latest.json"), server_.url("/second/latest.json")},
      {server_.url("/invalid/latest.json"), server_.url("/second/latest.json")},
  };
  for (const auto& endpoints : endpoint_lists) {
    auto found = updater(endpoints).check();
    ASSERT_TRUE(found) << endpoints[0] << ": " << found.error();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "0.2.0");
  }
}

TEST_F(UpdaterTest, CheckFailsWhenNoEndpointAnswers) {
  std::string closed = "https://127.0.0.1:" + std::to_string(testing::closed_port()) + "/vexmar/latest.json";
  auto found = updater({closed, server_.url("/missing/latest.json")}).check();
  ASSERT_FALSE(found);
  // The error must name each endpoint with its own reason, starting with the first one tried, so
  // that a user can see why all of them failed.
  EXPECT_TRUE(found.error().starts_with("Could not fetch a valid update manifest: " + closed + ": ")) << found.error();
  EXPECT_NE(found.error().find("/missing/latest.json: "), std::string::npos) << found.error();
  EXPECT_NE(found.error().find("404"), std::string::npos) << found.error();
}

TEST_F(UpdaterTest, RefusesUntrustedOrPlainConnections) {
  offer("/vexmar/latest.json", "0.2.0");
  // The system's authorities do not know the test server.
  Updater system_trust(UpdaterSetup{{server_.url("/vexmar/latest.json")}, public_key_setting(keys_), "0.1.3",
                                    "linux-x86_64", program(), ""});
  // The same manifest is reachable by the fixture's usual updater, so only the empty authority
  // setting can make this check fail.
  EXPECT_FALSE(system_trust.check());
  auto plain = updater({"http://127.0.0.1:" + std::to_string(server_.port()) + "/vexmar/latest.json"}).check();
  ASSERT_FALSE(plain);
  // The expected words are libcurl's own, passed on in the error. They show that the scheme was
  // refused, rather than that the TLS port failed to answer plain HTTP.
  EXPECT_NE(plain.error().find("Protocol \"http\" not supported"), std::string::npos) << plain.error();
}

TEST_F(UpdaterTest, NewerReleaseWithoutThisPlatformFails) {
  // A newer version with no entry for this platform must be an error, not "no update", or the user
  // would wrongly be told that the program is current.
  serve("/vexmar/latest.json", R"({"version": "0.2.0", "platforms": {"windows-x86_64": {"url": "https://a", "signature": "b"}}})");
  auto found = updater().check();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "The update manifest offers nothing for platform linux-x86_64");
}

TEST_F(UpdaterTest, DownloadReportsProgressInOrderAndInstalls) {
  offer("/vexmar/latest.json", "0.2.0");
  auto found = updater().check();
  ASSERT_TRUE(found && found->has_value());

  std::vector<DownloadEvent> events;
  auto status = updater().download_and_install(**found, [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(status) << status.error();

  // The least possible sequence is one start, one progress and one finish event.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().content_length, kNewProgram.size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  std::uint64_t received = 0;
  // Visits the events between the first and the last. Writing `idx + 1 < size` avoids an unsigned
  // subtraction, and the chunk lengths must add up to the whole file.
  for (std::size_t idx = 1; idx + 1 < events.size(); ++idx) {
    EXPECT_EQ(events[idx].kind, DownloadEvent::Kind::Progress);
    received += events[idx].chunk_length;
  }
  EXPECT_EQ(received, kNewProgram.size());

  EXPECT_EQ(read_file(program()), kNewProgram);
  struct stat info{};
  ::stat(program().c_str(), &info);
  // The mask keeps the permission, set-id and sticky bits and drops the file type, which st_mode
  // also holds.
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  // One entry means that the program is alone in its folder, with no temporary file left beside
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(program_dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdaterTest, RefusedDownloadsInstallNothing) {
  TestKeyPair stranger = make_key_pair();
  struct Case {
    const char* name;
    std::string artifact_path;
    std::string signature;
    const char* error_start;
  };
  // The expected texts tell the causes apart. The last two cases carry a good signature, so their
  // failure must come from the transfer and be reported as such, not as a signature mismatch.
  const Case cases[] = {
      {"signature of other contents", "/vexmar-new", signature_file(keys_, "something else"),
       "The update's signature does not match the downloaded file"},
      {"signed by another key", "/vexmar-new", signature_file(stranger, kNewProgram),
       "The update was signed with another key than the trusted one"},
      {"truncated download", "/truncated/vexmar-new", signature_file(keys_, kNewProgram),
       "Could not download the update: "},
      {"missing artifact", "/absent", signature_file(keys_, kNewProgram), "Could not download the update: "},
  };
  // All cases share one program file, which works because each must leave it unchanged for the
  // next.
  for (const auto& c : cases) {
    offer("/vexmar/latest.json", "0.2.0", c.artifact_path, c.signature);
    auto found = updater().check();
    ASSERT_TRUE(found && found->has_value()) << c.name;
    bool finished = false;
    auto status = updater().download_and_install(
        **found, [&](const DownloadEvent& e) { finished |= e.kind == DownloadEvent::Kind::Finished; });
    ASSERT_FALSE(status) << c.name;
    EXPECT_TRUE(status.error().starts_with(c.error_start)) << c.name << ": " << status.error();
    EXPECT_EQ(read_file(program()), kOldProgram) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(program_dir_.path()), fs::directory_iterator()), 1) << c.name;
  }
}

TEST_F(UpdaterTest, DownloadThenInstallSeparately) {
  offer("/vexmar/latest.json", "0.2.0");
  auto found = updater().check();
  ASSERT_TRUE(found && found->has_value());
  // Passing no callback must be accepted, since a caller may not care about progress.
  auto artifact = updater().download(**found, nullptr);
  ASSERT_TRUE(artifact) << artifact.error();
  EXPECT_EQ(read_file(program()), kOldProgram);  // downloading alone changes nothing
  ASSERT_TRUE(updater().install(*artifact));
  EXPECT_EQ(read_file(program()), kNewProgram);
}

}  // namespace
}  // namespace vexmar::updater
