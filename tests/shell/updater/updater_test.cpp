/*
 * Tests the Updater from manifest to replaced program, against a loopback HTTPS server and with
 * real signatures. A test writes a manifest and an artifact into the served folder with `offer` or
 * `serve`, asks `check` for an UpdateOffer, then passes that offer to `download_and_install`, or
 * to `download` and `install` in turn. The refusal tests compare the error text and, once an offer
 * is in hand, also make sure that the old program is still in place.
 */
#include "shell/updater/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "test_support.h"

namespace vexmar::updater {
namespace {

namespace fs = std::filesystem;
using testing::kRunningVersion;
using testing::make_key_pair;
using testing::public_key_setting;
using testing::read_file;
using testing::release_signature_file;
using testing::signature_file;
using testing::TempDir;
using testing::TestKeyPair;
using testing::TestServer;
using testing::to_base64;
using testing::write_file;

const std::string kOldProgram = "#!/bin/sh\necho old\n";
// 300,020 bytes: 19 of script, 300,000 of filler that the shell reads as a comment, and a newline.
const std::string kNewProgram = "#!/bin/sh\necho new\n" + std::string(300000, '#') + "\n";

// A served folder, a program to replace and a signing key, with the updater they make.
class UpdaterTest : public ::testing::Test {
 protected:
  // The mode 0751 is checked again after an install, which has to give the new file the old one's
  // permissions.
  void SetUp() override {
    write_file(program_dir_.path() / "vexmar", kOldProgram);
    ::chmod(program().c_str(), 0751);
  }

  fs::path program() const { return program_dir_.path() / "vexmar"; }

  // `path` is the URL path and must begin with a slash. The slash is cut off because joining an
  // absolute path to a folder would drop the folder: "/vexmar/latest.json" lands in
  // vexmar/latest.json below the served one.
  void serve(const std::string& path, const std::string& contents) {
    write_file(served_.path() / path.substr(1), contents);
  }

  // Serves a manifest offering `version` whose artifact is at `artifact_path`, with the given
  // signature file, by default the trusted key's signature of the new program as that version.
  void offer(const std::string& manifest_path, const std::string& version,
             const std::string& artifact_path = "/vexmar-new", const std::string& signature_text = "") {
    // An empty text selects the default, so an empty signature file cannot be offered through this
    // helper. The default signs `kNewProgram` whatever `artifact_path` says.
    std::string signature =
        signature_text.empty() ? release_signature_file(keys_, kNewProgram, version) : signature_text;
    // The JSON is put together by hand, so the version and path must not contain quotes or
    // backslashes. The signature file has several lines, but its base64 form fits into a JSON
    // string as it is.
    serve(manifest_path,
          R"({"version": ")" + version + R"(", "notes": "Faster merges", "pub_date": "2026-12-01T10:00:00Z",
      "platforms": {"linux-x86_64": {"url": ")" +
              server_.url(artifact_path) + R"(", "signature": ")" + to_base64(signature) + R"("}}})");
    // Written to this path even when the manifest points elsewhere; a test with an artifact of its
    // own has to serve that one itself.
    serve("/vexmar-new", kNewProgram);
  }

  // Each call makes a new Updater. Tests that check with one and install with another thereby also
  // show that the offer holds all that an install needs.
  Updater updater(std::vector<std::string> endpoints) const {
    return Updater(UpdaterSetup{std::move(endpoints), public_key_setting(keys_), kRunningVersion,
                                "linux-x86_64", program(), server_.ca_pem()});
  }
  Updater updater() const { return updater({server_.url("/vexmar/latest.json")}); }
  // The deadline is the last field of the setup; the other helpers leave it out and get its
  // default.
  Updater updater_with_download_deadline(std::chrono::seconds deadline) const {
    return Updater(UpdaterSetup{{server_.url("/vexmar/latest.json")},
                                public_key_setting(keys_),
                                kRunningVersion,
                                "linux-x86_64",
                                program(),
                                server_.ca_pem(),
                                deadline});
  }
  // For a key pair made outside the fixture; `pubkey` is the base64 of a whole public-key file, as
  // public_key_setting returns it.
  Updater updater_trusting(const std::string& pubkey) const {
    return Updater(UpdaterSetup{{server_.url("/vexmar/latest.json")},
                                pubkey,
                                kRunningVersion,
                                "linux-x86_64",
                                program(),
                                server_.ca_pem()});
  }

  TempDir served_;
  TempDir program_dir_;
  // Has to stay below `served_`, whose path it is built from: members are initialised in the order
  // they are declared.
  TestServer server_{served_.path()};
  TestKeyPair keys_ = make_key_pair();
};

TEST_F(UpdaterTest, NewerVersionIsOffered) {
  offer("/vexmar/latest.json", "0.2.0");
  auto found = updater().check();
  // The result has two layers: the outer one is false when the check itself failed, the inner one
  // is empty when there is nothing newer.
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  const UpdateOffer& update = **found;
  EXPECT_EQ(update.version, "0.2.0");
  EXPECT_EQ(update.current_version, kRunningVersion);
  EXPECT_EQ(update.notes, "Faster merges");
  EXPECT_EQ(update.pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(update.url, server_.url("/vexmar-new"));
}

TEST_F(UpdaterTest, SameOrOlderVersionIsNoUpdate) {
  // Running as 0.1.3, the updater must pass over the same version, a lower patch, a pre-release of
  // its own version, which ranks below the release, and a lower minor version. Having nothing to
  // offer counts as success, not as an error.
  for (const std::string& version : {std::string(kRunningVersion), std::string("0.1.2"),
                                     kRunningVersion + std::string("-rc.1"), std::string("0.0.9")}) {
    offer("/vexmar/latest.json", version);
    auto found = updater().check();
    ASSERT_TRUE(found) << version << ": " << found.error();
    EXPECT_FALSE(found->has_value()) << version;
  }
}

TEST_F(UpdaterTest, FallsBackToTheNextEndpoint) {
  offer("/second/latest.json", "0.2.0");
  serve("/invalid/latest.json", "<html>maintenance</html>");
  // The first endpoint fails in a different way each time: the connection is refused, the manifest
  // is missing, or the body is not JSON. The second one holds a good manifest in all three lists,
  // so the check has to succeed.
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
  // The error lists each endpoint with its own reason, in the order they were tried, so the closed
  // port comes first and the 404 of the missing manifest after it.
  EXPECT_TRUE(found.error().starts_with("Could not fetch a valid update manifest: " + closed + ": "))
      << found.error();
  EXPECT_NE(found.error().find("/missing/latest.json: "), std::string::npos) << found.error();
  EXPECT_NE(found.error().find("404"), std::string::npos) << found.error();
}

TEST_F(UpdaterTest, RefusesUntrustedOrPlainConnections) {
  // The manifest itself is good, so the failures below can only come from the connection.
  offer("/vexmar/latest.json", "0.2.0");
  // The system's authorities do not know the test server.
  Updater system_trust(UpdaterSetup{{server_.url("/vexmar/latest.json")},
                                    public_key_setting(keys_),
                                    kRunningVersion,
                                    "linux-x86_64",
                                    program(),
                                    ""});
  EXPECT_FALSE(system_trust.check());
  auto plain =
      updater({"http://127.0.0.1:" + std::to_string(server_.port()) + "/vexmar/latest.json"}).check();
  ASSERT_FALSE(plain);
  // The text shows that the scheme was refused. Merely failing would prove little, since a plain
  // request to a TLS port fails anyway.
  EXPECT_NE(plain.error().find("Protocol \"http\" not supported"), std::string::npos) << plain.error();
}

TEST_F(UpdaterTest, NewerReleaseWithoutThisPlatformFails) {
  // A newer version that lacks this platform is an error, unlike an older version, which is an
  // empty result.
  serve("/vexmar/latest.json",
        R"({"version": "0.2.0", "platforms": {"windows-x86_64": {"url": "https://a", "signature": "b"}}})");
  auto found = updater().check();
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "The update manifest offers nothing for platform linux-x86_64");
}

TEST_F(UpdaterTest, DownloadReportsProgressInOrderAndInstalls) {
  offer("/vexmar/latest.json", "0.2.0");
  auto found = updater().check();
  // The order matters: `found` may be looked into only after it has tested true.
  ASSERT_TRUE(found && found->has_value());

  std::vector<DownloadEvent> events;
  auto status = updater().download_and_install(**found, [&](const DownloadEvent& e) { events.push_back(e); });
  ASSERT_TRUE(status) << status.error();

  // The least a download reports is Started, one Progress and Finished.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
  EXPECT_EQ(events.front().content_length, kNewProgram.size());
  EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
  std::uint64_t received = 0;
  // Visits only the events between the first and the last. Their chunk lengths must add up to the
  // 300,020 bytes announced by Started.
  for (std::size_t idx = 1; idx + 1 < events.size(); ++idx) {
    EXPECT_EQ(events[idx].kind, DownloadEvent::Kind::Progress);
    received += events[idx].chunk_length;
  }
  EXPECT_EQ(received, kNewProgram.size());

  EXPECT_EQ(read_file(program()), kNewProgram);
  struct stat info {};
  ::stat(program().c_str(), &info);
  // The mask drops the file type from st_mode and keeps the permission bits, to be compared with
  // the mode from SetUp.
  EXPECT_EQ(info.st_mode & 07777, 0751u);
  // Counts the folder's entries: the program alone may remain, with no temporary or backup file
  // beside it.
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
  // All four signatures name version 0.2.0 and this platform, so none of these refusals is about
  // the name. The first two fail on the signature, the last two on the transfer.
  const Case cases[] = {
      {"signature of other contents", "/vexmar-new", release_signature_file(keys_, "something else", "0.2.0"),
       "The update's signature does not match the downloaded file"},
      {"signed by another key", "/vexmar-new", release_signature_file(stranger, kNewProgram, "0.2.0"),
       "The update was signed with another key than the trusted one"},
      {"truncated download", "/truncated/vexmar-new", release_signature_file(keys_, kNewProgram, "0.2.0"),
       "Could not download the update: "},
      {"missing artifact", "/absent", release_signature_file(keys_, kNewProgram, "0.2.0"),
       "Could not download the update: "},
  };
  for (const auto& c : cases) {
    offer("/vexmar/latest.json", "0.2.0", c.artifact_path, c.signature);
    auto found = updater().check();
    ASSERT_TRUE(found && found->has_value()) << c.name;
    bool finished = false;
    auto status = updater().download_and_install(
        **found, [&](const DownloadEvent& e) { finished |= e.kind == DownloadEvent::Kind::Finished; });
    ASSERT_FALSE(status) << c.name;
    // Only the start is compared, because the transfer errors go on with details of their own.
    EXPECT_TRUE(status.error().starts_with(c.error_start)) << c.name << ": " << status.error();
    EXPECT_EQ(read_file(program()), kOldProgram) << c.name;
    // A refused download must not leave a partial file next to the program either.
    EXPECT_EQ(std::distance(fs::directory_iterator(program_dir_.path()), fs::directory_iterator()), 1)
        << c.name;
  }
}

// The artifact's address comes from the unsigned manifest. A server that keeps sending a little
// now and then never trips the stall limit; the download's deadline ends it, and nothing is
// installed. The server here takes about ten seconds for the artifact.
TEST_F(UpdaterTest, ATricklingDownloadEndsAtItsDeadline) {
  offer("/vexmar/latest.json", "0.2.0", "/trickle/vexmar-new");
  // The deadline belongs to the Updater, so this same object has to do the download; one from
  // `updater()` would wait with the default. Two seconds is well below the ten the server takes.
  Updater impatient = updater_with_download_deadline(std::chrono::seconds(2));
  auto found = impatient.check();
  ASSERT_TRUE(found && found->has_value());
  // A null handler is allowed: the download then runs without reporting progress.
  auto status = impatient.download_and_install(**found, nullptr);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Could not download the update: the transfer did not finish within 2 seconds");
  EXPECT_EQ(read_file(program()), kOldProgram);
}

// Whoever controls an endpoint can offer any release the key ever signed under a higher
// version. The signed trusted comment names the release, so such an offer is refused before a
// byte is fetched, and the program stays as it is.
TEST_F(UpdaterTest, ARollBackOfferedAsANewerVersionIsRefused) {
  const std::string older_build = "#!/bin/sh\necho 0.1.2 with a known hole\n";
  serve("/vexmar-0.1.2", older_build);
  struct Case {
    const char* name;
    std::string artifact_path;
    std::string signature;
    const char* error;
  };
  // Each signature is genuine, made with the trusted key over the very bytes served, so only the
  // trusted comment can give the offer away. It has to match as a whole: "0.2.0-rc.1" begins with
  // "0.2.0" and is still refused.
  const Case cases[] = {
      {"an older signed build offered as 0.2.0", "/vexmar-0.1.2",
       release_signature_file(keys_, older_build, "0.1.2"),
       R"(The offered update is not version 0.2.0 for linux-x86_64: its signature names "vexmar 0.1.2 linux-x86_64")"},
      {"a build for another platform", "/vexmar-new",
       release_signature_file(keys_, kNewProgram, "0.2.0", "windows-x86_64"),
       R"(The offered update is not version 0.2.0 for linux-x86_64: its signature names "vexmar 0.2.0 windows-x86_64")"},
      {"a pre-release of the version", "/vexmar-new",
       release_signature_file(keys_, kNewProgram, "0.2.0-rc.1"),
       R"(The offered update is not version 0.2.0 for linux-x86_64: its signature names "vexmar 0.2.0-rc.1 linux-x86_64")"},
      {"minisign's own trusted comment", "/vexmar-new",
       signature_file(keys_, kNewProgram, true, "timestamp:1765000000\tfile:vexmar-new\thashed"),
       "The offered update is not version 0.2.0 for linux-x86_64: its signature names "
       "\"timestamp:1765000000\tfile:vexmar-new\thashed\""},
  };
  for (const auto& c : cases) {
    offer("/vexmar/latest.json", "0.2.0", c.artifact_path, c.signature);
    auto found = updater().check();
    ASSERT_TRUE(found && found->has_value()) << c.name;
    std::vector<DownloadEvent> events;
    auto status =
        updater().download_and_install(**found, [&](const DownloadEvent& e) { events.push_back(e); });
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error(), c.error) << c.name;
    // Not even Started may be reported, which is how the test sees that the refusal came before
    // the transfer.
    EXPECT_TRUE(events.empty()) << c.name << ": nothing is fetched";
    EXPECT_EQ(read_file(program()), kOldProgram) << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(program_dir_.path()), fs::directory_iterator()), 1)
        << c.name;
  }
}

// Releases signed the way the release owner signs them, by tools/sign_release.sh with a key
// of the minisign tool: the release as itself installs, an older one as a newer is refused.
TEST_F(UpdaterTest, ReleasesSignedByTheReleaseScript) {
  // The shell's `command -v` returns non-zero when the tool is not on the path; the test is then
  // skipped, not failed.
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
  TempDir keys;
  // -W makes a secret key without a password, so neither this command nor the signing below stops
  // to ask for one.
  std::string make_keys =
      "minisign -G -W -p '" + keys.path("key.pub") + "' -s '" + keys.path("key.sec") + "' >/dev/null";
  ASSERT_EQ(std::system(make_keys.c_str()), 0);
  // Signs a file on disk and returns the text of the .minisig file the script leaves beside it.
  // The script's output is discarded, so a failure shows the command instead.
  auto sign = [&](const std::string& artifact, const std::string& version) {
    std::string command = std::string(VEXMAR_SIGN_RELEASE_SCRIPT) + " " + version + " linux-x86_64 '" +
                          artifact + "' '" + keys.path("key.sec") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_file(artifact + ".minisig");
  };
  const std::string older_build = "#!/bin/sh\necho 0.1.2 with a known hole\n";
  serve("/vexmar-0.1.2", older_build);
  std::string older_signature = sign((served_.path() / "vexmar-0.1.2").string(), "0.1.2");
  // The file must exist before it is signed. `offer` later writes the same bytes to it again,
  // which keeps the signature valid.
  serve("/vexmar-new", kNewProgram);
  std::string new_signature = sign((served_.path() / "vexmar-new").string(), "0.2.0");
  // The whole key file is encoded, comment line included, not just the key in it.
  Updater trusting_the_script = updater_trusting(to_base64(read_file(keys.path("key.pub"))));

  // The refusal is tested first, while the old program is still there to be compared; the second
  // offer then replaces this manifest.
  offer("/vexmar/latest.json", "0.2.0", "/vexmar-0.1.2", older_signature);
  auto rolled_back = trusting_the_script.check();
  ASSERT_TRUE(rolled_back && rolled_back->has_value());
  auto refused = trusting_the_script.download_and_install(**rolled_back, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error(),
      R"(The offered update is not version 0.2.0 for linux-x86_64: its signature names "vexmar 0.1.2 linux-x86_64")");
  EXPECT_EQ(read_file(program()), kOldProgram);

  offer("/vexmar/latest.json", "0.2.0", "/vexmar-new", new_signature);
  auto found = trusting_the_script.check();
  ASSERT_TRUE(found && found->has_value());
  auto installed = trusting_the_script.download_and_install(**found, nullptr);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(program()), kNewProgram);
}

TEST_F(UpdaterTest, DownloadThenInstallSeparately) {
  offer("/vexmar/latest.json", "0.2.0");
  auto found = updater().check();
  ASSERT_TRUE(found && found->has_value());
  auto artifact = updater().download(**found, nullptr);
  ASSERT_TRUE(artifact) << artifact.error();
  EXPECT_EQ(read_file(program()), kOldProgram);  // downloading alone changes nothing
  // The artifact goes from one Updater to another, so an install must not depend on state kept by
  // the one that downloaded it.
  ASSERT_TRUE(updater().install(*artifact));
  EXPECT_EQ(read_file(program()), kNewProgram);
}

}  // namespace
}  // namespace vexmar::updater
