/*
 * Sends hand-built requests through handle_invoke and checks both its return value, which says
 * whether the command name was known, and what reached the answer callback. A local helper runs
 * one request and gathers these into a single outcome, so the tests compare plain values. Failures
 * are compared as complete JSON strings, which makes the wording of each message part of the
 * contract. Files are needed only by the fixture tests, which take a temporary directory for them.
 */
#include "commands/invoke.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_dir.h"

namespace vexmar::commands {
namespace {

using nlohmann::json;

// The count starts at zero, so a command that never answers and one that answers twice both differ
// from the expected 1.
struct Outcome {
  bool handled = false;
  int answers = 0;
  Answer answer;
};

Outcome invoke(const std::string& command, Payload payload) {
  Outcome outcome;
  // The callback refers to a local of this function, so the answer has to arrive before
  // handle_invoke returns.
  CommandRequest request{command, std::move(payload), [&outcome](Answer answer) {
                           ++outcome.answers;
                           outcome.answer = std::move(answer);
                         }};
  outcome.handled = handle_invoke(std::move(request));
  return outcome;
}

class InvokeTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
};

TEST_F(InvokeTest, ParseFileAnswersTheFileMetaAsCompactJson) {
  std::string path = dir_.write("people.csv", "name,note\n\"O\"\"Neil\",\"a\tb\"\nZo\xC3\xAB,x\n");
  // The request claims xlsx but the file is CSV, and the answer still reports csv. The header line
  // is not counted, which leaves a rowCount of 2.
  Outcome outcome = invoke("parse_file", json{{"path", path}, {"format", "xlsx"}});
  ASSERT_TRUE(outcome.handled);
  EXPECT_EQ(outcome.answers, 1);
  EXPECT_TRUE(outcome.answer.ok);
  EXPECT_EQ(outcome.answer.json,
            "{\"path\":\"" + path +
                "\",\"filename\":\"people.csv\",\"format\":\"csv\",\"sheets\":[\"Sheet1\"],"
                "\"rowCount\":2,\"columns\":[\"name\",\"note\"],\"previewRows\":[[\"O\\\"Neil\","
                "\"a\\tb\"],[\"Zo\xC3\xAB\",\"x\"]]}");
}

TEST_F(InvokeTest, FailuresAnswerOneJsonString) {
  struct Case {
    const char* command;
    Payload payload;
    std::string error_json;
  };
  // The byte E9 opens a three-byte UTF-8 sequence that the end of the file cuts short, so the
  // error points at index 3, just after "caf".
  std::string latin1 = dir_.write("latin1.csv", "caf\xE9");
  // The explicit length 5 keeps the NUL inside the path, where a plain literal would end before
  // it. That path still ends in .csv, so it gets past the format check and fails with error 22. A
  // bare number as payload reads as a missing key, while a bytes payload has a message of its own.
  const Case cases[] = {
      {"parse_file", json{{"path", dir_.path("missing.csv")}},
       R"j("Could not read file: No such file or directory (os error 2)")j"},
      {"parse_file", json{{"path", latin1}},
       R"("UTF-8 decode error: incomplete utf-8 byte sequence from index 3")"},
      {"parse_file", json{{"path", latin1 + std::string("\0.csv", 5)}},
       R"j("Could not read file: Invalid argument (os error 22)")j"},
      {"parse_file", json{{"path", "/data/book.json"}}, R"("Unsupported file format: .json")"},
      {"parse_file", json{{"Path", "/a.csv"}},
       R"("invalid args `path` for command `parse_file`: command parse_file missing required key path")"},
      {"parse_file", json(5),
       R"("invalid args `path` for command `parse_file`: command parse_file missing required key path")"},
      {"parse_file", json{{"path", nullptr}},
       R"("invalid args `path` for command `parse_file`: invalid type: null, expected a string")"},
      {"parse_file", json{{"path", 5}},
       R"("invalid args `path` for command `parse_file`: invalid type: integer `5`, expected a string")"},
      {"parse_file", BytesPayload{"\x01\x02"},
       R"("invalid args `path` for command `parse_file`: command parse_file expected a value for key path but the IPC call used a bytes payload")"},
      {"reveal_in_explorer", json::object(),
       R"("invalid args `path` for command `reveal_in_explorer`: command reveal_in_explorer missing required key path")"},
      {"reveal_in_explorer", json{{"path", false}},
       R"("invalid args `path` for command `reveal_in_explorer`: invalid type: boolean `false`, expected a string")"},
  };
  for (const Case& c : cases) {
    Outcome outcome = invoke(c.command, c.payload);
    EXPECT_TRUE(outcome.handled) << c.error_json;
    EXPECT_EQ(outcome.answers, 1) << c.error_json;
    EXPECT_FALSE(outcome.answer.ok) << c.error_json;
    EXPECT_EQ(outcome.answer.json, c.error_json);
  }
}

TEST(Invoke, UnknownNamesAreLeftToTheCaller) {
  for (const char* name : {"Parse_file", "parse_file ", "PARSE_FILE", "", "open_file"}) {
    // Names match exactly, including case and trailing spaces. An unknown name must leave the
    // callback unused, so that the caller can still answer.
    Outcome outcome = invoke(name, json{{"path", "/a.csv"}});
    EXPECT_FALSE(outcome.handled) << name;
    EXPECT_EQ(outcome.answers, 0) << name;
  }
}

TEST(Invoke, EveryKnownNameIsAnswered) {
  for (const char* name : {"parse_file", "get_preview", "merge_and_export", "reveal_in_explorer"}) {
    // An empty bytes payload carries no arguments, so each command fails while reading them and
    // the test needs no input files.
    Outcome outcome = invoke(name, BytesPayload{});
    EXPECT_TRUE(outcome.handled) << name;
    EXPECT_EQ(outcome.answers, 1) << name;
    EXPECT_FALSE(outcome.answer.ok) << name;
  }
}

}  // namespace
}  // namespace vexmar::commands
