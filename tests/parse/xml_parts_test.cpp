#include "parse/containers/xml_parts.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <string>

#include "support/temp_dir.h"
#include "support/xml_text_in_parts.h"

namespace vexmar::parse {
namespace {

// Writes each event as text; pauses at the first <data> when its stream may.
class Recorder : public XmlHandler {
 public:
  std::string log;
  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    log += "<" + std::string(name.ns) + "|" + std::string(name.local);
    if (auto n = attributes.find("n")) log += " " + std::string(*n);
    log += ">";
    if (name.local == "data") pause();
  }
  void on_end(const XmlName& name) override { log += "</" + std::string(name.local) + ">"; }
  void on_text(std::string_view text) override { log += text; }
};

// A ZIP archive of one entry "doc.xml".
std::string write_entry(const test_support::TempDir& dir, const std::string& document) {
  std::string path = dir.path("doc.zip");
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  zip_source_t* source = zip_source_buffer(archive, document.data(), document.size(), 0);
  zip_file_add(archive, "doc.xml", source, ZIP_FL_OVERWRITE);
  zip_close(archive);
  return path;
}

struct Outcome {
  Result<bool> read = false;
  size_t parts = 0;
  std::string log;  // the head's events, then every part's in order
};

// The plan: pause at <data>, cut before <row>, record every part.
struct RecordingPlan {
  Recorder head;
  std::atomic<size_t> made{0};
  std::string parts_log;
  XmlPartsPlan plan;

  RecordingPlan() {
    plan.head = &head;
    plan.cut_before = "row";
    plan.make_part = [this](size_t) {
      ++made;
      return std::make_unique<Recorder>();
    };
    plan.absorb = [this](XmlHandler& part) -> Result<bool> {
      parts_log += static_cast<Recorder&>(part).log;
      return true;
    };
  }
  Outcome outcome(Result<bool> read) { return {std::move(read), made, head.log + parts_log}; }
};

Outcome read_in_parts(const std::string& document, size_t threads, size_t block_bytes = 4096) {
  RecordingPlan recording;
  return recording.outcome(
      test_support::read_xml_text_in_parts(document, recording.plan, threads, block_bytes));
}

std::string whole_events(const std::string& document) {
  Recorder recorder;
  Status parsed = parse_xml(document, recorder);
  return parsed ? recorder.log : parsed.error();
}

// Rows enough for a few blocks of inflated text, each with a little content.
std::string rows(int count, const std::string& prefix = "") {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "<" + prefix + "row n=\"" + std::to_string(i) + "\"><" + prefix + "c>" + std::to_string(i * 7) +
            "</" + prefix + "c>\r\n<" + prefix + "c/></" + prefix + "row>";
  }
  return text;
}

TEST(XmlParts, ALongRunIsReadInPartsWithTheEventsOfTheWholeDocument) {
  const std::string document =
      "<?xml version=\"1.0\"?><book xmlns=\"urn:b\" xmlns:p=\"urn:p\"><meta/><data>" + rows(3000) +
      "</data><tail p:n=\"t\"/></book>";
  for (size_t block_bytes : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
    SCOPED_TRACE(block_bytes);
    Outcome outcome = read_in_parts(document, 4, block_bytes);
    ASSERT_TRUE(outcome.read) << outcome.read.error();
    EXPECT_TRUE(*outcome.read);
    if (block_bytes < document.size()) {
      EXPECT_GT(outcome.parts, 2u);
    }
    EXPECT_EQ(outcome.log, whole_events(document));
  }
}

// Rows that each run over many blocks are cut where the next row starts, the opener of which
// may itself be split between blocks.
TEST(XmlParts, RowsLongerThanManyBlocksAreCutBetweenThem) {
  std::string document = "<book><data>";
  for (int i = 0; i < 40; ++i) {
    document +=
        "<row n=\"" + std::to_string(i) + "\"><c>" + std::string(20000 + i, 'a' + i % 26) + "</c></row>";
  }
  document += "</data></book>";
  for (size_t block_bytes : {size_t{3}, size_t{4096}, size_t{4099}}) {
    SCOPED_TRACE(block_bytes);
    Outcome outcome = read_in_parts(document, 4, block_bytes);
    ASSERT_TRUE(outcome.read) << outcome.read.error();
    EXPECT_TRUE(*outcome.read);
    EXPECT_EQ(outcome.parts, 40u);
    EXPECT_EQ(outcome.log, whole_events(document));
  }
}

// A start longer than the head keeps (the sheets before the one asked for) is read by the head
// in order, and the run after the pause still in parts.
TEST(XmlParts, AFarPauseStillLeadsToParts) {
  const std::string document =
      "<book><meta>" + std::string(40u << 20, 'x') + "</meta><data>" + rows(3000) + "</data></book>";
  Outcome outcome = read_in_parts(document, 4, 1u << 20);
  ASSERT_TRUE(outcome.read) << outcome.read.error();
  EXPECT_TRUE(*outcome.read);
  EXPECT_EQ(outcome.log, whole_events(document));
}

// An entry of an archive inflates on a thread of its own; one too small to gain from parts is
// left to the caller.
TEST(XmlParts, AnArchiveEntryInflatesWhileItsPartsAreParsed) {
  const std::string large = "<book><data>" + rows(100000) + "</data></book>";
  const std::string small = "<book><data>" + rows(100) + "</data></book>";
  test_support::TempDir dir;
  for (const std::string* document : {&large, &small}) {
    auto archive = ZipArchive::open(write_entry(dir, *document));
    ASSERT_TRUE(archive) << archive.error();
    RecordingPlan recording;
    Outcome outcome =
        recording.outcome(read_xml_in_parts(*archive, *archive->find("doc.xml"), recording.plan, 4));
    ASSERT_TRUE(outcome.read) << outcome.read.error();
    EXPECT_EQ(*outcome.read, document == &large);
    if (document == &large) {
      EXPECT_GT(outcome.parts, 2u);
      EXPECT_EQ(outcome.log, whole_events(*document));
    }
  }
}

// Whatever stands in the way of parts gives up, and the caller reads in order; a document
// without the paused element is read whole by the head.
TEST(XmlParts, GivesUpWhereThePartsWouldNotBeTheDocument) {
  struct Case {
    const char* name;
    std::string document;
    size_t threads;
    bool read;
  };
  // Long enough that blocks end inside it, and the cut made there falls into it.
  const std::string comment = "<!-- " + rows(2000) + " -->";
  const Case cases[] = {
      {"one thread", "<book><data>" + rows(1000) + "</data></book>", 1, false},
      {"a fault late in the document", "<book><data>" + rows(1000) + "<row></data></book>", 4, false},
      {"a comment cut between rows", "<book><data>" + rows(1000) + comment + rows(1000) + "</data></book>", 4,
       false},
      {"a prefix declared inside the run",
       "<book><data>" + rows(1000) + "<x:row xmlns:x=\"urn:x\"/></data></book>", 4, true},
      {"a row closing the paused element",
       "<book><data>" + rows(1000) + "</data><data>" + rows(1000) + "</data></book>", 4, false},
      {"no paused element", "<book><other>" + rows(1000) + "</other></book>", 4, true},
      {"no document", "<book><data>" + rows(1000), 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = read_in_parts(c.document, c.threads);
    ASSERT_TRUE(outcome.read) << outcome.read.error();
    EXPECT_EQ(*outcome.read, c.read);
    if (*outcome.read) {
      EXPECT_EQ(outcome.log, whole_events(c.document));
    }
  }
}

// Where allowed, a part may end the paused element and begin the next of its name (a run that
// goes on in the next sheet), unless that element declared a prefix: the part would then go on
// with the prefix in scope where the document has it no longer.
TEST(XmlParts, APartMayReplaceThePausedElementWhereAllowed) {
  struct Case {
    const char* name;
    std::string document;
    bool allowed;
    bool read;
  };
  const std::string two_runs = "<book><data>" + rows(1000) + "</data><data>" + rows(1000) + "</data></book>";
  const std::string declaring =
      "<book><data xmlns:x=\"urn:x\">" + rows(1000) + "</data><data>" + rows(1000) + "<x:row/></data></book>";
  const Case cases[] = {
      {"allowed", two_runs, true, true},
      {"not allowed", two_runs, false, false},
      {"the paused element declares a prefix", declaring, true, false},
      {"another element in its place",
       "<book><data>" + rows(1000) + "</data><other>" + rows(1000) + "</other></book>", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPlan recording;
    recording.plan.parts_may_replace_paused = c.allowed;
    Outcome outcome =
        recording.outcome(test_support::read_xml_text_in_parts(c.document, recording.plan, 4, 4096));
    ASSERT_TRUE(outcome.read) << outcome.read.error();
    EXPECT_EQ(*outcome.read, c.read);
    if (*outcome.read) {
      EXPECT_EQ(outcome.log, whole_events(c.document));
    }
  }
}

// Input the head's stream held back reaches it only at the end, pause and all: a fault after
// it still gives up, and without one the parts read.
TEST(XmlParts, APauseThatComesWithTheEndOfTheInput) {
  const std::string faulty =
      "<b:book xmlns:b=\"urn:b\" xmlns:p=\"urn:p\"><data xmlns=\"urn:d\">\r\n<roa></b:book>\r\n";
  const std::string whole =
      "<b:book xmlns:b=\"urn:b\"><data xmlns=\"urn:d\">\r\n<row/><row>x</row></data></b:book>";
  Outcome outcome = read_in_parts(faulty, 3, 12);
  ASSERT_TRUE(outcome.read);
  EXPECT_FALSE(*outcome.read);
  outcome = read_in_parts(whole, 3, 12);
  ASSERT_TRUE(outcome.read);
  EXPECT_TRUE(*outcome.read);
  EXPECT_EQ(outcome.log, whole_events(whole));
}

// The parts count their elements into the entry's budget: beyond it the read gives up, and
// reading in order fails at the element that crossed it; or, where reading in order never ends
// early, the read fails at once.
TEST(XmlParts, PartsBeyondTheElementBudgetGiveUpOrFail) {
  const std::string document = "<book><meta/><data>" + rows(3000) + "</data></book>";  // 9003 elements
  struct Case {
    uint64_t max_elements;
    bool ends_read;
    Result<bool> read;
  };
  const Case cases[] = {
      {9003, false, true},
      {9003, true, true},
      {9002, false, false},
      {9002, true, fail("More than 9002 XML elements in a part of 99 compressed bytes")},
      {2, true, false},  // the head fails: reading in order tells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_elements);
    RecordingPlan recording;
    recording.plan.budget = {c.max_elements, 99};
    recording.plan.budget_ends_read = c.ends_read;
    Outcome outcome =
        recording.outcome(test_support::read_xml_text_in_parts(document, recording.plan, 4, 4096));
    ASSERT_EQ(outcome.read.ok(), c.read.ok());
    if (!c.read) {
      EXPECT_EQ(outcome.read.error(), c.read.error());
      continue;
    }
    EXPECT_EQ(*outcome.read, *c.read);
    if (*c.read) {
      EXPECT_GT(outcome.parts, 2u);
      EXPECT_EQ(outcome.log, whole_events(document));
    }
  }
}

TEST(XmlParts, AFailureOfAbsorbEndsTheRead) {
  RecordingPlan recording;
  recording.plan.absorb = [](XmlHandler&) -> Result<bool> { return fail("too much"); };
  Result<bool> read = test_support::read_xml_text_in_parts("<book><data>" + rows(1000) + "</data></book>",
                                                           recording.plan, 4, 4096);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "too much");
}

}  // namespace
}  // namespace vexmar::parse
