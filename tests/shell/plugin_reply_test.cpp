/*
 * Checks the promise that a plugin call gets exactly one answer, and how events reach the page
 * through channels. Copies of a PluginReply share one answered state, and channels made from a
 * reply send through its event callback. EventHub keeps such channels by event name and sends each
 * event to those still listening.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/event_plugin.h"
#include "shell/plugin.h"

namespace vexmar::shell {
namespace {

// The callbacks hold a pointer to this object, so it must outlive the replies made from it; the
// tests declare it first.
struct Recorder {
  std::vector<std::pair<bool, std::string>> answers;
  std::vector<std::pair<std::int64_t, std::string>> events;

  PluginReply reply(const std::string& plugin = "p", const std::string& operation = "op") {
    return PluginReply(
        plugin, operation, [this](bool ok, std::string json) { answers.emplace_back(ok, std::move(json)); },
        [this](std::int64_t id, std::string payload) { events.emplace_back(id, std::move(payload)); });
  }
};

TEST(PluginReply, TheFirstAnswerWins) {
  Recorder recorder;
  {
    PluginReply reply = recorder.reply();
    PluginReply copy = reply;
    reply.resolve({{"a", 1}});
    copy.reject("late");
    reply.resolve(2);
    // The copy knows of an answer given through the original. The scope then ends before the
    // check, so dropping answered replies is shown to add no rejection.
    EXPECT_TRUE(copy.answered());
  }
  EXPECT_EQ(recorder.answers, (std::vector<std::pair<bool, std::string>>{{true, R"({"a":1})"}}));
}

TEST(PluginReply, AReplyDroppedWithoutAnAnswerRejects) {
  Recorder recorder;
  { PluginReply reply = recorder.reply("updater", "check"); }
  EXPECT_EQ(recorder.answers,
            (std::vector<std::pair<bool, std::string>>{{false, R"("Plugin updater did not answer check")"}}));
}

TEST(PluginReply, AnswersFromAnotherThread) {
  Recorder recorder;
  PluginReply reply = recorder.reply();
  // The join makes it safe to read the recorder afterwards without a lock.
  std::thread([reply] { reply.reject("failed"); }).join();
  EXPECT_EQ(recorder.answers, (std::vector<std::pair<bool, std::string>>{{false, R"("failed")"}}));
}

TEST(PluginReply, ChannelsCarryEventsOnlyForCallbackNumbers) {
  Recorder recorder;
  PluginReply reply = recorder.reply();
  // Only the non-negative integer 4 delivers; text, a negative number, null and a fraction give
  // channels that send nothing.
  reply.channel(4).send({{"event", "Progress"}, {"data", {{"chunkLength", 10}}}});
  reply.channel("4").send(1);
  reply.channel(-1).send(1);
  reply.channel(nullptr).send(1);
  EXPECT_FALSE(reply.channel(1.5).valid());
  EXPECT_EQ(recorder.events, (std::vector<std::pair<std::int64_t, std::string>>{
                                 {4, R"({"data":{"chunkLength":10},"event":"Progress"})"}}));
}

TEST(PluginReply, InvalidUtf8IsReplacedNotThrown) {
  Recorder recorder;
  recorder.reply().reject("bad \xff byte");
  // The byte 0xFF is never valid in UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(recorder.answers.front().second, "\"bad \xEF\xBF\xBD byte\"");
}

TEST(EventHub, ListenersGetEventsUntilTheyLeave) {
  Recorder recorder;
  PluginReply reply = recorder.reply();
  EventHub hub;
  std::uint32_t first = hub.listen("window:drag-drop", reply.channel(1));
  hub.listen("window:drag-drop", reply.channel(2));
  hub.listen("other", reply.channel(3));
  hub.emit("window:drag-drop", {{"type", "leave"}});
  // Removal goes by the number listen() returned, so the second listener on the same event stays
  // and alone gets "over".
  hub.unlisten("window:drag-drop", first);
  hub.emit("window:drag-drop", {{"type", "over"}});
  EXPECT_EQ(recorder.events,
            (std::vector<std::pair<std::int64_t, std::string>>{
                {1, R"({"type":"leave"})"}, {2, R"({"type":"leave"})"}, {2, R"({"type":"over"})"}}));
}

}  // namespace
}  // namespace vexmar::shell
