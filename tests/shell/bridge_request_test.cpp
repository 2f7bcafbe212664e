/*
 * Follows a bridge request from its JSON text to its answer. parse_bridge_message checks the key
 * and turns the text into a command with a payload, split_plugin_operation takes a plugin command
 * apart, and RequestRouter sends plugin commands through the grants to a plugin and other commands
 * to a handler. The router tests use fake plugins and a fake handler that record what reached
 * them, so a refusal is checked both by its text and by the absence of a call. A request is
 * expected to get one answer even when the code behind it throws or stays silent.
 */
#include "shell/bridge_request.h"

#include <gtest/gtest.h>

#include <vector>

#include "commands/invoke.h"
#include "shell/shell_errors.h"
#include "support/deep_json.h"

namespace vexmar::shell {
namespace {

// 64 hex digits. The wrong-key cases below are cut from this value, so it must keep its length and
// must not end in 0.
const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(BridgeMessage, DecodesCommandAndArguments) {
  auto message =
      parse_bridge_message(R"({"key":")" + key + R"(","cmd":"parse_file","args":{"path":"/a.csv"}})", key);
  ASSERT_TRUE(message.ok()) << message.error();
  EXPECT_EQ(message->command, "parse_file");
  EXPECT_EQ(std::get<nlohmann::json>(message->payload), (nlohmann::json{{"path", "/a.csv"}}));

  auto no_args = parse_bridge_message(R"({"key":")" + key + R"(","cmd":"x"})", key);
  EXPECT_EQ(std::get<nlohmann::json>(no_args->payload), nlohmann::json::object());

  // The message object and "args" are two levels, so 126 arrays inside them reach exactly the
  // limit of 128.
  const std::string at_limit_value = test_support::nested_arrays(126);
  auto at_limit = parse_bridge_message(
      R"({"key":")" + key + R"(","cmd":"x","args":{"value":)" + at_limit_value + "}}", key);
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  EXPECT_EQ(std::get<nlohmann::json>(at_limit->payload)["value"], nlohmann::json::parse(at_limit_value));

  auto bytes = parse_bridge_message(R"({"key":")" + key + R"(","cmd":"x","bytes":"AAEC"})", key);
  ASSERT_TRUE(bytes.ok());
  // The length is given because the first byte is zero; without it the string would be built
  // empty.
  EXPECT_EQ(std::get<commands::BytesPayload>(bytes->payload).bytes, std::string("\x00\x01\x02", 3));
}

TEST(BridgeMessage, RefusesBadMessages) {
  // A missing, empty, shortened, altered or non-text key gets the same answer, so the reply does
  // not tell how the key was wrong. The cases about "cmd", "bytes" and depth carry the right key,
  // since otherwise the key error would come back instead. In the last case 128 arrays plus the
  // message object make 129 levels, one too many.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"cmd":"parse_file","args":{}})", wrong_key_text()},
      {R"({"key":"","cmd":"parse_file"})", wrong_key_text()},
      {R"({"key":")" + key.substr(1) + R"(","cmd":"parse_file"})", wrong_key_text()},
      {R"({"key":")" + key.substr(0, 63) + "0" + R"(","cmd":"parse_file"})", wrong_key_text()},
      {R"({"key":42,"cmd":"parse_file"})", wrong_key_text()},
      {"not json", invalid_request_text("not a JSON object")},
      {"[1,2]", invalid_request_text("not a JSON object")},
      {R"({"key":")" + key + R"("})", invalid_request_text("\"cmd\" must be a non-empty text")},
      {R"({"key":")" + key + R"(","cmd":""})", invalid_request_text("\"cmd\" must be a non-empty text")},
      {R"({"key":")" + key + R"(","cmd":7})", invalid_request_text("\"cmd\" must be a non-empty text")},
      {R"({"key":")" + key + R"(","cmd":"x","bytes":"@@"})", invalid_request_text("\"bytes\" is not base64")},
      // A value the store would keep and write back, nested past what a walk over it survives.
      {R"({"key":")" + key + R"(","cmd":"plugin:store|set","args":{"value":)" +
           test_support::nested_arrays(60000) + "}}",
       invalid_request_text("nested deeper than 128 levels")},
      {R"({"key":")" + key + R"(","cmd":"x","args":)" + test_support::nested_arrays(128) + "}",
       invalid_request_text("nested deeper than 128 levels")},
  };
  for (const auto& [text, error] : cases) {
    auto message = parse_bridge_message(text, key);
    // Cut to 120 characters because one case is 60000 levels deep and would flood the output.
    ASSERT_FALSE(message.ok()) << text.substr(0, 120);
    EXPECT_EQ(message.error(), error) << text.substr(0, 120);
  }
  // No key configured means nothing can pass.
  EXPECT_FALSE(parse_bridge_message(R"({"key":"","cmd":"x"})", "").ok());
}

TEST(PluginOperation, Splitting) {
  auto op = split_plugin_operation("plugin:store|get");
  ASSERT_TRUE(op);
  EXPECT_EQ(op->plugin, "store");
  EXPECT_EQ(op->operation, "get");
  EXPECT_FALSE(split_plugin_operation("parse_file"));
  // Without a "|" there is no operation, so nothing is returned; the router refuses such a command
  // and does not hand it to the application.
  EXPECT_FALSE(split_plugin_operation("plugin:store"));
}

// A plugin that records what reaches it and answers with its arguments.
class EchoPlugin : public Plugin {
 public:
  explicit EchoPlugin(std::string name, std::vector<std::string>& calls)
      : name_(std::move(name)), calls_(calls) {}
  std::string name() const override { return name_; }
  void call(const std::string& operation, const nlohmann::json& args, PluginReply reply) override {
    // Recorded before the special operations branch off, so a call that throws or stays silent
    // still counts as having reached the plugin.
    calls_.push_back(name_ + "|" + operation);
    if (operation == "throw") throw std::runtime_error("boom");
    // Returning drops the reply unanswered, which is what makes it reject by itself.
    if (operation == "silent") return;
    reply.resolve(args);
  }

 private:
  std::string name_;
  // Shared by the plugins of a fixture, so one list shows the calls to them all in order.
  std::vector<std::string>& calls_;
};

// Comparing whole vectors of these checks the number of answers together with their content.
struct Answered {
  bool ok;
  std::string json;
  bool operator==(const Answered&) const = default;
};

class RouterTest : public ::testing::Test {
 protected:
  // The runner calls each task at once, so send() can return the answers without waiting. The
  // router must keep looking at grants_ itself and not at a copy, because a test adds grants after
  // the router is built.
  RouterTest()
      : grants_(config::build_access_grants()),
        router_(
            grants_, [this](commands::CommandRequest request) { return handle(std::move(request)); },
            [](std::function<void()> task) { task(); }) {
    // Operations granted to other plugins have nobody to serve them here; a test that needs
    // "event" adds it itself.
    for (const char* name : {"dialog", "opener", "store", "process"}) {
      router_.add_plugin(std::make_unique<EchoPlugin>(name, plugin_calls_));
    }
  }

  // The return value tells the router whether the command is known: false becomes "not found". The
  // other branches give the remaining outcomes, which are an answer, an exception, and a command
  // accepted but left unanswered.
  bool handle(commands::CommandRequest request) {
    handled_.push_back(request.command);
    if (request.command == "parse_file") {
      request.answer({true, R"({"path":"/a.csv"})"});
      return true;
    }
    if (request.command == "get_preview") throw std::runtime_error("worker failed");
    if (request.command == "reveal_in_explorer") return true;  // forgets to answer
    return false;
  }

  // Collects every answer instead of keeping the last, so a request answered twice would fail the
  // comparison. The callback refers to a local vector, which works only because the fixture's
  // runner has finished before the return.
  std::vector<Answered> send(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                             Caller caller = {"main", "main", true}) {
    std::vector<Answered> answers;
    router_.route(
        BridgeMessage{command, std::move(args)}, caller,
        [&answers](bool ok, std::string json) {
          answers.push_back({ok, std::move(json)});
        },
        nullptr);
    return answers;
  }

  // Errors travel as JSON too, so the expected text is quoted and escaped in the same way.
  static Answered error(const std::string& text) { return {false, nlohmann::json(text).dump()}; }

  config::AccessGrants grants_;
  RequestRouter router_;
  std::vector<std::string> plugin_calls_;
  std::vector<std::string> handled_;
};

TEST_F(RouterTest, GrantedPluginOperationsReachTheirPlugin) {
  // The arguments come back with "key" before "rid" because nlohmann::json keeps object keys
  // sorted.
  EXPECT_EQ(send("plugin:store|get", {{"rid", 1}, {"key", "darkMode"}}),
            (std::vector<Answered>{{true, R"({"key":"darkMode","rid":1})"}}));
  EXPECT_EQ(plugin_calls_, std::vector<std::string>{"store|get"});
}

TEST_F(RouterTest, RefusedPluginOperationsNeverReachTheirPlugin) {
  // The list mixes registered plugins with operations not granted, plugins not registered here,
  // and names without an operation. All get the same refusal.
  for (const char* command :
       {"plugin:opener|open", "plugin:opener|execute", "plugin:log|log", "plugin:dialog|ask",
        "plugin:store|clear", "plugin:window|close", "plugin:nobody", "plugin:"}) {
    EXPECT_EQ(send(command),
              std::vector<Answered>{error(std::string("Command ") + command + " not allowed by ACL")});
  }
  // The operation itself is granted, so these two refusals come from the caller alone: first from
  // other names, then from the false flag.
  EXPECT_EQ(send("plugin:store|get", {}, Caller{"other", "other", true}),
            std::vector<Answered>{error("Command plugin:store|get not allowed by ACL")});
  EXPECT_EQ(send("plugin:store|get", {}, Caller{"main", "main", false}),
            std::vector<Answered>{error("Command plugin:store|get not allowed by ACL")});
  EXPECT_TRUE(plugin_calls_.empty());
  EXPECT_TRUE(handled_.empty());
}

// Allowed by the grants but without a plugin here: the answer says so, never the refusal text.
TEST_F(RouterTest, GrantedOperationOfAnUnregisteredPluginIsNotAvailable) {
  for (const char* command :
       {"plugin:updater|check", "plugin:menu|new", "plugin:tray|set_icon", "plugin:path|join",
        "plugin:webview|webview_size", "plugin:window|is_visible"}) {
    EXPECT_EQ(send(command), std::vector<Answered>{error(std::string("Command ") + command +
                                                         " is not available in this shell")});
  }
  EXPECT_TRUE(plugin_calls_.empty());
}

TEST_F(RouterTest, PluginFailuresStillAnswerOnce) {
  // Refused by the grants before the plugin is called, so its exception plays no part.
  EXPECT_EQ(send("plugin:process|throw", {}),
            std::vector<Answered>{error("Command plugin:process|throw not allowed by ACL")});
  // A granted operation whose plugin throws or never answers.
  router_.add_plugin(std::make_unique<EchoPlugin>("event", plugin_calls_));
  // Borrowing the grant of a real operation lets these made-up ones pass the check for the same
  // caller.
  grants_.allowed["plugin:event|throw"] = grants_.allowed.at("plugin:event|listen");
  grants_.allowed["plugin:event|silent"] = grants_.allowed.at("plugin:event|listen");
  EXPECT_EQ(send("plugin:event|throw"),
            std::vector<Answered>{error("Command plugin:event|throw failed: boom")});
  EXPECT_EQ(send("plugin:event|silent"), std::vector<Answered>{error("Plugin event did not answer silent")});
}

TEST_F(RouterTest, ApplicationCommandsSkipTheGrantsAndGoToTheHandler) {
  EXPECT_EQ(send("parse_file", {{"path", "/a.csv"}}),
            (std::vector<Answered>{{true, R"({"path":"/a.csv"})"}}));
  // The same caller values are refused for a plugin operation, which shows that the grants are not
  // consulted here.
  EXPECT_EQ(send("parse_file", {}, Caller{"other", "other", false}).front().ok, true);
  EXPECT_EQ(send("no_such_command"), std::vector<Answered>{error("Command no_such_command not found")});
  EXPECT_EQ(send("get_preview"), std::vector<Answered>{error("Command get_preview failed: worker failed")});
  EXPECT_EQ(send("reveal_in_explorer"),
            std::vector<Answered>{error("Command reveal_in_explorer failed: no answer")});
  // The unknown command is listed as well: the handler sees it first and then declines it.
  EXPECT_EQ(handled_, (std::vector<std::string>{"parse_file", "parse_file", "no_such_command", "get_preview",
                                                "reveal_in_explorer"}));
}

TEST_F(RouterTest, CommandsRunOnTheGivenRunner) {
  std::vector<std::function<void()>> queued;
  RequestRouter deferred(
      grants_, [this](commands::CommandRequest request) { return handle(std::move(request)); },
      [&queued](std::function<void()> task) { queued.push_back(std::move(task)); });
  std::vector<Answered> answers;
  deferred.route(
      BridgeMessage{"parse_file", nlohmann::json::object()}, Caller{"main", "main", true},
      [&answers](bool ok, std::string json) {
        answers.push_back({ok, json});
      },
      nullptr);
  // Nothing may be answered before the runner starts the task; an answer here would mean the
  // command ran on the calling thread.
  EXPECT_TRUE(answers.empty());
  ASSERT_EQ(queued.size(), 1u);
  queued.front()();
  EXPECT_EQ(answers.size(), 1u);
}

}  // namespace
}  // namespace vexmar::shell
