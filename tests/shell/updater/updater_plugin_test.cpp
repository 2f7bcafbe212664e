/*
 * Drives the updater plugin through its operation names and JSON arguments, against a loopback
 * HTTPS server, and checks the replies, the channel events and the program file on disk. Each test
 * gets a fresh fixture that serves a signed 0.2.0 release and a program file holding "old". `call`
 * turns the plugin's callbacks into a returned Answer. A check has to come first, because its
 * reply carries the rid by which the download and install operations find the update.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <mutex>

#include "shell/updater/updater_plugin_setup.h"
#include "test_support.h"

namespace vexmar::shell {
namespace {

using nlohmann::json;
namespace t = updater::testing;

// 100,020 bytes: 19 of script, 100,000 of filler that the shell reads as a comment, and a newline.
const std::string kNewProgram = "#!/bin/sh\necho new\n" + std::string(100000, '#') + "\n";

struct Answer {
  bool ok = false;
  json value;
};

// Calls one operation as the shell would and waits for its answer; channel events sent to
// callback 7 are collected in `events`.
Answer call(Plugin& plugin, const std::string& operation, const json& args,
            std::vector<json>* events = nullptr) {
  // Shared with the reply's callback, which may still run after the wait below has given up; a
  // promise on this stack frame would be gone by then.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto answered = promise->get_future();
  auto mutex = std::make_shared<std::mutex>();
  PluginReply reply(
      "updater", operation,
      [promise](bool ok, const std::string& text) {
        // Errors arrive as JSON too, as a quoted string, so both outcomes are parsed. An operation
        // may answer only once: a second set_value throws.
        promise->set_value({ok, json::parse(text)});
      },
      [events, mutex](std::int64_t channel, const std::string& payload) {
        std::lock_guard lock(*mutex);
        EXPECT_EQ(channel, 7);
        if (events) events->push_back(json::parse(payload));
      });
  plugin.call(operation, args, reply);
  // An operation that does not answer fails its test instead of hanging the run. Tests that expect
  // a refusal compare the text as well, so this one cannot pass for it.
  if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return {false, "timed out"};
  return answered.get();
}

class UpdaterPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t::write_file(program(), "old");
    ::chmod(program().c_str(), 0755);
    t::write_file(served_.path() / "vexmar-new", kNewProgram);
    // The signature has to cover the bytes served at /vexmar-new and name the version given here;
    // changing one without the others gets the update refused.
    t::write_file(
        served_.path() / "vexmar" / "latest.json",
        json{{"version", "0.2.0"},
             {"notes", "Faster merges"},
             {"pub_date", "2026-12-01T10:00:00Z"},
             {"platforms",
              {{"linux-x86_64",
                {{"url", server_.url("/vexmar-new")},
                 {"signature", t::to_base64(t::release_signature_file(keys_, kNewProgram, "0.2.0"))}}}}}}
            .dump());
    plugin_ = make_updater_plugin(updater::UpdaterSetup{{server_.url("/vexmar/latest.json")},
                                                        t::public_key_setting(keys_),
                                                        t::kRunningVersion,
                                                        "linux-x86_64",
                                                        program(),
                                                        server_.ca_pem()});
  }

  std::filesystem::path program() const { return program_dir_.path() / "vexmar"; }

  std::int64_t check_rid() {
    Answer found = call(*plugin_, "check", json::object());
    // EXPECT rather than ASSERT, which can only return from a void function.
    EXPECT_TRUE(found.ok) << found.value;
    return found.value.value("rid", std::int64_t{-1});
  }

  t::TempDir served_;
  t::TempDir program_dir_;
  // Has to stay below `served_`, whose path it is built from: members are initialised in the order
  // they are declared.
  t::TestServer server_{served_.path()};
  t::TestKeyPair keys_ = t::make_key_pair();
  std::unique_ptr<Plugin> plugin_;
};

TEST_F(UpdaterPluginTest, CheckAnswersTheUpdatesMetadata) {
  Answer found = call(*plugin_, "check", json::object());
  ASSERT_TRUE(found.ok) << found.value;
  EXPECT_EQ(found.value["version"], "0.2.0");
  EXPECT_EQ(found.value["currentVersion"], t::kRunningVersion);
  EXPECT_EQ(found.value["body"], "Faster merges");
  EXPECT_EQ(found.value["date"], "2026-12-01T10:00:00Z");
  EXPECT_TRUE(found.value["rid"].is_number_integer());
}

TEST_F(UpdaterPluginTest, DownloadAndInstallSendsEventsThenAnswers) {
  std::int64_t rid = check_rid();
  std::vector<json> events;
  // Channel 7 is the one `call` expects events on.
  Answer installed = call(*plugin_, "download_and_install", {{"rid", rid}, {"onEvent", 7}}, &events);
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_TRUE(installed.value.is_null());
  EXPECT_EQ(t::read_file(program()), kNewProgram);

  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"data", {{"contentLength", kNewProgram.size()}}}}));
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
  std::uint64_t received = 0;
  // Leaves out the first and last events, Started and Finished: with five events it visits 1 to 3.
  for (std::size_t idx = 1; idx + 1 < events.size(); ++idx) {
    ASSERT_EQ(events[idx]["event"], "Progress");
    received += events[idx]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(received, kNewProgram.size());
}

TEST_F(UpdaterPluginTest, DownloadThenInstall) {
  std::int64_t rid = check_rid();
  // The refusal must not use up the rid, as the same one is downloaded and installed below.
  Answer early = call(*plugin_, "install", {{"rid", rid}});
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.value, "The update has not been downloaded");

  Answer downloaded = call(*plugin_, "download", {{"rid", rid}});
  ASSERT_TRUE(downloaded.ok) << downloaded.value;
  EXPECT_EQ(t::read_file(program()), "old");
  Answer installed = call(*plugin_, "install", {{"rid", rid}});
  ASSERT_TRUE(installed.ok) << installed.value;
  EXPECT_EQ(t::read_file(program()), kNewProgram);
}

TEST_F(UpdaterPluginTest, RefusesUnknownUpdatesAndOperations) {
  struct Case {
    const char* operation;
    json args;
    const char* error;
  };
  // No check has run in this test, so the plugin knows no update: a missing rid, an unknown number
  // and a rid given as text are all refused alike.
  const Case cases[] = {
      {"download_and_install", json::object(), "Unknown update: check for updates again"},
      {"download_and_install", {{"rid", 999}}, "Unknown update: check for updates again"},
      {"install", {{"rid", "1"}}, "Unknown update: check for updates again"},
      {"uninstall", json::object(), "Plugin updater has no operation uninstall"},
  };
  for (const auto& c : cases) {
    Answer answer = call(*plugin_, c.operation, c.args);
    EXPECT_FALSE(answer.ok) << c.operation;
    EXPECT_EQ(answer.value, c.error) << c.operation;
  }
  EXPECT_EQ(t::read_file(program()), "old");
}

TEST_F(UpdaterPluginTest, FailedCheckRejectsWithItsText) {
  auto unreachable = make_updater_plugin(
      updater::UpdaterSetup{{"https://127.0.0.1:" + std::to_string(t::closed_port()) + "/vexmar/latest.json"},
                            t::public_key_setting(keys_),
                            t::kRunningVersion,
                            "linux-x86_64",
                            program(),
                            server_.ca_pem()});
  Answer found = call(*unreachable, "check", json::object());
  EXPECT_FALSE(found.ok);
  // Only the start is compared, as the rest depends on the port picked for this run.
  EXPECT_TRUE(found.value.get<std::string>().starts_with("Could not fetch a valid update manifest: "))
      << found.value;
}

}  // namespace
}  // namespace vexmar::shell
