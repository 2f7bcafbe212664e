#include "parse/xml_parts.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <string>

#include "support/temp_dir.h"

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

Outcome read_in_parts(const std::string& document, size_t threads) {
  test_support::TempDir dir;
  auto archive = ZipArchive::open(write_entry(dir, document));
  EXPECT_TRUE(archive) << archive.error();
  Outcome outcome;
  Recorder head;
  std::atomic<size_t> made{0};
  std::string parts_log;
  XmlPartsPlan plan;
  plan.head = &head;
  plan.cut_before = "row";
  plan.make_part = [&made](size_t) {
    ++made;
    return std::make_unique<Recorder>();
  };
  plan.absorb = [&parts_log](XmlHandler& part) {
    parts_log += static_cast<Recorder&>(part).log;
    return ok_status();
  };
  outcome.read = read_xml_in_parts(*archive, *archive->find("doc.xml"), plan, threads);
  outcome.parts = made;
  outcome.log = head.log + parts_log;
  return outcome;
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
      "<?xml version=\"1.0\"?><book xmlns=\"urn:b\" xmlns:p=\"urn:p\"><meta/><data>" + rows(60000) +
      "</data><tail p:n=\"t\"/></book>";
  Outcome outcome = read_in_parts(document, 4);
  ASSERT_TRUE(outcome.read) << outcome.read.error();
  EXPECT_TRUE(*outcome.read);
  EXPECT_GT(outcome.parts, 2u);
  EXPECT_EQ(outcome.log, whole_events(document));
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
  const std::string comment = "<!-- " + rows(60000) + " -->";
  const Case cases[] = {
      {"one thread", "<book><data>" + rows(30000) + "</data></book>", 1, false},
      {"a fault late in the document", "<book><data>" + rows(30000) + "<row></data></book>", 4, false},
      {"a comment cut between rows", "<book><data>" + rows(20000) + comment + rows(20000) + "</data></book>",
       4, false},
      {"a prefix declared inside the run",
       "<book><data>" + rows(30000) + "<x:row xmlns:x=\"urn:x\"/></data></book>", 4, true},
      {"a row closing the paused element",
       "<book><data>" + rows(30000) + "</data><data>" + rows(30000) + "</data></book>", 4, false},
      {"no paused element", "<book><other>" + rows(30000) + "</other></book>", 4, true},
      {"no document", "<book><data>" + rows(30000), 4, false},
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

TEST(XmlParts, AFailureOfAbsorbEndsTheRead) {
  test_support::TempDir dir;
  auto archive = ZipArchive::open(write_entry(dir, "<book><data>" + rows(60000) + "</data></book>"));
  ASSERT_TRUE(archive);
  Recorder head;
  XmlPartsPlan plan;
  plan.head = &head;
  plan.cut_before = "row";
  plan.make_part = [](size_t) { return std::make_unique<Recorder>(); };
  plan.absorb = [](XmlHandler&) -> Status { return fail("too much"); };
  Result<bool> read = read_xml_in_parts(*archive, *archive->find("doc.xml"), plan, 4);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "too much");
}

}  // namespace
}  // namespace vexmar::parse
