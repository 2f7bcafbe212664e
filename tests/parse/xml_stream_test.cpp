/*
 * Checks the streaming XML parser by the events it hands to a handler. Recorders turn these events
 * into one string, which is compared with an expected text or with the log of the same document
 * fed in another way. Input goes through parse_xml in one call, or through an XmlStream with feed
 * calls followed by finish, and the first failed status ends a run. How the input is cut must
 * change neither the events nor the place of a fault. Later tests pause a stream at an element and
 * go on from its resume point in separate streams, one for each part.
 */
#include "parse/containers/xml_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmar::parse {
namespace {

// Writes every event as text: "<{ns}local a=v>", "</local>", and the character data, with
// adjacent text pieces joined.
class Recorder : public XmlHandler {
 public:
  // Text is appended with no mark between pieces, so the log does not depend on how often on_text
  // was called and logs of differently cut input can be compared.
  std::string log;

  // Attributes are looked up by local name in a fixed order, so they may appear in another order
  // than in the document, and a name outside the list is left out: p:a="1" shows as " a=1", while
  // x="1" does not show.
  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    log += "<";
    if (!name.ns.empty()) log += "{" + std::string(name.ns) + "}";
    log += std::string(name.local);
    for (const char* key : {"a", "b", "space"}) {
      if (auto value = attributes.find(key)) log += " " + std::string(key) + "=" + std::string(*value);
    }
    log += ">";
  }
  void on_end(const XmlName& name) override { log += "</" + std::string(name.local) + ">"; }
  void on_text(std::string_view text) override { log += text; }
};

Result<std::string> events(std::string_view document) {
  Recorder recorder;
  Status parsed = parse_xml(document, recorder);
  // On failure the events recorded so far are dropped and only the error is returned.
  if (!parsed) return parsed.failure();
  return recorder.log;
}

// The same document fed one byte at a time must give the same events.
Result<std::string> events_byte_by_byte(std::string_view document) {
  Recorder recorder;
  XmlStream stream(recorder);
  for (char c : document) {
    // The view points at the loop variable and is good for this call only, so the stream has to
    // keep its own copy of an unfinished token.
    Status fed = stream.feed(std::string_view(&c, 1));
    if (!fed) return fed.failure();
  }
  // Input that merely stops, such as "<r", can be refused only here, since more bytes might have
  // followed until now.
  Status finished = stream.finish();
  if (!finished) return finished.failure();
  return recorder.log;
}

TEST(XmlStream, WellFormedDocuments) {
  struct Case {
    std::string document;
    std::string events;
  };
  // Besides plain markup, the table fixes the conversions: CR LF and a lone CR in text become LF,
  // a tab or line end in an attribute becomes a space, and references turn into UTF-8, while a
  // CDATA section keeps "&amp;" as written. An empty element gives a start and an end like any
  // other.
  const Case cases[] = {
      {"<r>text</r>", "<r>text</r>"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r/>\n", "<r></r>"},
      {"<r a='1' b = \"x&amp;y\"><c/></r>", "<r a=1 b=x&y><c></c></r>"},
      {"<r>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x1F600;</r>", "<r><>&\"'AB\xF0\x9F\x98\x80</r>"},
      {"<r>a\r\nb\rc</r>", "<r>a\nb\nc</r>"},
      {"<r a=\"x\ty\nz\"/>", "<r a=x y z></r>"},
      {"<r><![CDATA[<not> &amp; markup]]></r>", "<r><not> &amp; markup</r>"},
      {"<!-- before --><r><!-- inside -->t<?pi data?></r><!-- after -->", "<r>t</r>"},
      {"<r xmlns=\"urn:d\" xmlns:p=\"urn:p\"><p:c p:a=\"1\" b=\"2\"/><c/></r>",
       "<{urn:d}r><{urn:p}c a=1 b=2></c><{urn:d}c></c></r>"},
      {"<p:r xmlns:p=\"urn:1\"><p:c xmlns:p=\"urn:2\"/><p:c/></p:r>",
       "<{urn:1}r><{urn:2}c></c><{urn:1}c></c></r>"},
      {"<r xml:space=\"preserve\">  </r>", "<r space=preserve>  </r>"},
      {"<r>Grüße 日本</r>", "<r>Grüße 日本</r>"},
      {"<r >x</r >", "<r>x</r>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    auto whole = events(c.document);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(*whole, c.events);
    // Feeding single bytes puts a cut inside each multi-byte character, reference and tag, so
    // nothing may depend on a token arriving whole.
    auto pieces = events_byte_by_byte(c.document);
    ASSERT_TRUE(pieces) << pieces.error();
    EXPECT_EQ(*pieces, c.events);
  }
}

TEST(XmlStream, MalformedOrRefusedDocuments) {
  struct Case {
    std::string document;
    std::string error;
  };
  // Lines count from 1 and columns from 0. Faults of spelling point at the offending byte: in
  // "<r><c></r>" column 8 is the name in the end tag. Faults found once prefixes are resolved
  // point at the start of the tag, so a repeated xmlns:p is reported at column 19, but two
  // prefixes that make the same attribute name at column 0. The strings given a length of 8
  // contain NUL bytes, at which a plain literal would end.
  const Case cases[] = {
      {"<r><c></r>", "Xml error: mismatched tag at line 1, column 8"},
      {"<r>\n<c>", "Xml error: no element found at line 2, column 3"},
      {"", "Xml error: no element found at line 1, column 0"},
      {"<r/><s/>", "Xml error: junk after document element at line 1, column 4"},
      {"<r/>x", "Xml error: junk after document element at line 1, column 4"},
      {"<r>&nbsp;</r>", "Xml error: undefined entity at line 1, column 3"},
      {"<r>&#0;</r>", "Xml error: reference to invalid character number at line 1, column 3"},
      {"<r>&amp</r>", "Xml error: not well-formed (invalid token) at line 1, column 7"},
      {"<r>\xC3\x28</r>", "Xml error: not well-formed (invalid token) at line 1, column 3"},
      {"<r>\xED\xA0\x80</r>", "Xml error: not well-formed (invalid token) at line 1, column 3"},
      {"<r>\x01</r>", "Xml error: not well-formed (invalid token) at line 1, column 3"},
      {"<r a=1/>", "Xml error: not well-formed (invalid token) at line 1, column 5"},
      {"<r a=\"1\"b=\"2\"/>", "Xml error: not well-formed (invalid token) at line 1, column 8"},
      {"<r a=\"<\"/>", "Xml error: not well-formed (invalid token) at line 1, column 6"},
      {"<p:r/>", "Xml error: unbound prefix at line 1, column 0"},
      {"<r", "Xml error: unclosed token at line 1, column 0"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>",
       "Xml error: unsupported encoding 'UTF-16' at line 1, column 0"},
      {"\xFF\xFE<\0r\0/\0>\0", "Xml error: unsupported encoding 'UTF-16' at line 1, column 0"},
      {std::string("<\0r\0/\0>\0", 8), "Xml error: unsupported encoding 'UTF-16' at line 1, column 0"},
      {std::string("\0<\0r\0/\0>", 8), "Xml error: unsupported encoding 'UTF-16' at line 1, column 0"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>",
       "Xml error: unsupported encoding 'ISO-8859-1' at line 1, column 0"},
      {"<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>",
       "Xml error: document type declarations are not allowed"},
      {"<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>",
       "Xml error: document type declarations are not allowed"},
      // Prefixes: undeclared, declared only on a sibling, declared wrongly, or written badly.
      {"<r xmlns:p=\"urn:1\"><c p:a=\"1\" q:b=\"2\"/></r>", "Xml error: unbound prefix at line 1, column 19"},
      {"<r><c xmlns:p=\"urn:1\"/><p:c/></r>", "Xml error: unbound prefix at line 1, column 23"},
      {"<r>\n  <p:c xmlns:q=\"urn:1\"/></r>", "Xml error: unbound prefix at line 2, column 2"},
      {"<r xmlns:a=\"urn:1\" xmlns:b=\"urn:1\" a:x=\"1\" b:x=\"2\"/>",
       "Xml error: duplicate attribute at line 1, column 0"},
      {"<r xmlns:p=\"urn:1\" xmlns:p=\"urn:2\"/>", "Xml error: duplicate attribute at line 1, column 19"},
      {"<r xmlns:p=\"\"/>", "Xml error: must not undeclare prefix at line 1, column 0"},
      {"<r xmlns:xml=\"urn:1\"/>",
       "Xml error: reserved prefix (xml) must not be undeclared or bound to another namespace name at line "
       "1, "
       "column 0"},
      {"<r xmlns:xmlns=\"urn:1\"/>",
       "Xml error: reserved prefix (xmlns) must not be declared or undeclared at line 1, column 0"},
      {"<r xmlns:p=\"http://www.w3.org/2000/xmlns/\"/>",
       "Xml error: prefix must not be bound to one of the reserved namespace names at line 1, column 0"},
      {"<r xmlns=\"http://www.w3.org/XML/1998/namespace\"/>",
       "Xml error: prefix must not be bound to one of the reserved namespace names at line 1, column 0"},
      {"<a:b:c xmlns:a=\"urn:1\"/>", "Xml error: not well-formed (invalid token) at line 1, column 0"},
      {"<a:1 xmlns:a=\"urn:1\"/>", "Xml error: not well-formed (invalid token) at line 1, column 0"},
      {"<r xmlns:a=\"urn:1\" a:=\"1\"/>", "Xml error: not well-formed (invalid token) at line 1, column 0"},
      {"<r><?p:i?></r>", "Xml error: not well-formed (invalid token) at line 1, column 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    auto whole = events(c.document);
    ASSERT_FALSE(whole) << *whole;
    EXPECT_EQ(whole.error(), c.error);
    auto pieces = events_byte_by_byte(c.document);
    ASSERT_FALSE(pieces) << *pieces;
    // The same text again, place included, so positions have to be counted across feed calls.
    EXPECT_EQ(pieces.error(), c.error);
  }
}

// Writes start tags with the namespace of the element and of each attribute: "<{ns}local {ns}a=v>".
// An attribute's namespace is found by asking for it under each of `namespaces`; a namespace
// declaration reported as an attribute shows as " declared".
class NamespaceRecorder : public XmlHandler {
 public:
  // An attribute in a namespace outside this list goes unrecorded; the empty entry asks for
  // attributes without one. The list is public so that a test can put in the namespaces its own
  // document uses.
  std::vector<std::string> namespaces = {"", "urn:1", "urn:2", "urn:d",
                                         "http://www.w3.org/XML/1998/namespace"};
  std::string log;

  // The order is by key first and then by namespace list, not by document: p:a="1" a="2" b="3"
  // gives "a=2 {urn:1}a=1 b=3", as the empty namespace is asked first.
  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    log += "<" + braced(name.ns) + std::string(name.local);
    for (const char* key : {"a", "b", "space"}) {
      for (const std::string& ns : namespaces) {
        if (auto value = attributes.find(ns, key)) log += ' ' + braced(ns) + key + "=" + std::string(*value);
      }
    }
    // A declaration such as xmlns:p would have the local name p if it were reported as an
    // attribute, so asking for these names brings it to light.
    if (attributes.find("xmlns") || attributes.find("p") || attributes.find("q")) log += " declared";
    log += ">";
  }
  // The end tag shows its namespace too, which checks that the prefix still resolves as it did at
  // the start tag after child elements have redeclared it.
  void on_end(const XmlName& name) override { log += "</" + braced(name.ns) + std::string(name.local) + ">"; }
  void on_text(std::string_view) override {}

 private:
  static std::string braced(std::string_view ns) { return ns.empty() ? "" : "{" + std::string(ns) + "}"; }
};

// The recorder is taken by value, so each call writes to its own copy and a caller can pass the
// same prepared one again with its log still empty. The piece size must not be 0, or the loop
// would not advance.
Result<std::string> namespace_events(std::string_view document, size_t piece,
                                     NamespaceRecorder recorder = {}) {
  XmlStream stream(recorder);
  for (size_t at = 0; at < document.size(); at += piece) {
    Status fed = stream.feed(document.substr(at, piece));
    if (!fed) return fed.failure();
  }
  Status finished = stream.finish();
  if (!finished) return finished.failure();
  return recorder.log;
}

TEST(XmlStream, PrefixesResolveWithinTheirScope) {
  struct Case {
    std::string document;
    std::string events;
  };
  const Case cases[] = {
      // A prefix redeclared in a child holds for that child only, name and attributes alike.
      {"<p:r xmlns:p=\"urn:1\"><p:c xmlns:p=\"urn:2\" p:a=\"x\"><p:d/></p:c><p:c p:a=\"y\"/></p:r>",
       "<{urn:1}r><{urn:2}c {urn:2}a=x><{urn:2}d></{urn:2}d></{urn:2}c><{urn:1}c "
       "{urn:1}a=y></{urn:1}c></{urn:1}r>"},
      // The default namespace takes unprefixed elements, never unprefixed attributes; an
      // empty declaration takes it away below.
      {"<r xmlns=\"urn:d\" a=\"1\"><c xmlns=\"\" a=\"2\"><d/></c><c/></r>",
       "<{urn:d}r a=1><c a=2><d></d></c><{urn:d}c></{urn:d}c></{urn:d}r>"},
      {"<r xmlns:p=\"urn:1\" p:a=\"1\" a=\"2\" b=\"3\"/>", "<r a=2 {urn:1}a=1 b=3></r>"},
      // Two prefixes for one namespace name the same elements.
      {"<p:r xmlns:p=\"urn:1\" xmlns:q=\"urn:1\"><q:c/></p:r>", "<{urn:1}r><{urn:1}c></{urn:1}c></{urn:1}r>"},
      // A declaration on one element does not reach its sibling's descendants.
      {"<r><c xmlns:p=\"urn:1\"><p:d/></c><c xmlns:p=\"urn:2\"><p:d/></c></r>",
       "<r><c><{urn:1}d></{urn:1}d></c><c><{urn:2}d></{urn:2}d></c></r>"},
      // xml is bound without a declaration, and may be declared with its own namespace.
      {"<xml:r xml:space=\"preserve\" xml:a=\"1\"/>",
       "<{http://www.w3.org/XML/1998/namespace}r {http://www.w3.org/XML/1998/namespace}a=1 "
       "{http://www.w3.org/XML/1998/namespace}space=preserve></{http://www.w3.org/XML/1998/namespace}r>"},
      {"<r xmlns:xml=\"http://www.w3.org/XML/1998/namespace\" xml:a=\"1\"/>",
       "<r {http://www.w3.org/XML/1998/namespace}a=1></r>"},
      // Declarations are not attributes; names that merely start like one are.
      {"<r xmlns=\"urn:d\" xmlns:p=\"urn:1\" xmlns:q=\"urn:2\"/>", "<{urn:d}r></{urn:d}r>"},
      {"<r xmlnsa=\"1\" xmlns:xmlnsb=\"urn:1\" xmlnsb:a=\"2\"/>", "<r {urn:1}a=2></r>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    // Once in a single piece and once byte by byte, so a declaration and the names that use it
    // also arrive in separate calls.
    for (size_t piece : {c.document.size(), size_t{1}}) {
      auto events = namespace_events(c.document, piece);
      ASSERT_TRUE(events) << events.error();
      EXPECT_EQ(*events, c.events);
    }
  }
}

// More prefixes than a handful, declared and redeclared at several depths: each name resolves
// to the innermost declaration of its prefix, before, during and after a redeclaration.
TEST(XmlStream, ManyPrefixesInScope) {
  constexpr int kPrefixes = 40;
  std::string document = "<r";
  for (int i = 0; i < kPrefixes; ++i)
    document += " xmlns:n" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
  document += ">";
  std::string expected = "<r>";
  NamespaceRecorder recorder;
  // Replaces the default list by the 40 outer namespaces. The inner ones, such as urn:3x, need no
  // entry because the elements in them carry no attributes.
  recorder.namespaces.clear();
  for (int i = 0; i < kPrefixes; ++i) recorder.namespaces.push_back("urn:" + std::to_string(i));
  // The second round uses each prefix again after its redeclaration has ended, so it fails if
  // leaving the element did not bring the outer binding back.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kPrefixes; ++i) {
      std::string prefix = 'n' + std::to_string(i);
      std::string ns = "{urn:" + std::to_string(i) + "}";
      std::string inner = "{urn:" + std::to_string(i) + "x}";
      // For prefix n3 this adds an element and an attribute that must resolve to urn:3. The next
      // step wraps n3:d in an n3:c that redeclares n3 as urn:3x, which must hold for that n3:c
      // itself as well as for its child.
      document += "<" + prefix + ":c " + prefix + ":a=\"1\"/>";
      expected += "<" + ns + "c " + ns + "a=1></" + ns + "c>";
      document += "<" + prefix + ":c xmlns:" + prefix + "=\"urn:" + std::to_string(i) + "x\"><" + prefix +
                  ":d/></" + prefix + ":c>";
      expected += "<" + inner + "c><" + inner + "d></" + inner + "d></" + inner + "c>";
    }
  }
  document += "</r>";
  expected += "</r>";
  auto events = namespace_events(document, document.size(), recorder);
  ASSERT_TRUE(events) << events.error();
  EXPECT_EQ(*events, expected);
}

TEST(XmlStream, LongTextArrivesWholeAcrossChunks) {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "ab&amp;c\r\n";
  std::string expected;
  for (int i = 0; i < 50000; ++i) expected += "ab&c\n";
  Recorder recorder;
  XmlStream stream(recorder);
  std::string document = "<r>" + text + "</r>";
  // The text repeats every 10 bytes and 4093 leaves a remainder of 3, so successive cuts move
  // through all ten positions of the pattern, including those inside "&amp;" and between CR and
  // LF.
  for (size_t at = 0; at < document.size(); at += 4093) {
    ASSERT_TRUE(stream.feed(std::string_view(document).substr(at, 4093)));
  }
  ASSERT_TRUE(stream.finish());
  EXPECT_EQ(recorder.log, "<r>" + expected + "</r>");
}

TEST(XmlStream, NestingAndSingleMarkupAreBounded) {
  std::string deep;
  // 4096 open elements are the deepest nesting accepted. The next start tag is refused at once, at
  // column 12288, which is where it begins after 4096 tags of three bytes.
  for (int i = 0; i < 4096; ++i) deep += "<a>";
  for (int i = 0; i < 4096; ++i) deep += "</a>";
  EXPECT_TRUE(events(deep));
  std::string deeper;
  for (int i = 0; i < 4097; ++i) deeper += "<a>";
  auto refused = events(deeper);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Xml error: elements nested too deeply at line 1, column 12288");

  // A comment that never ends is not buffered without limit.
  Recorder recorder;
  XmlStream stream(recorder);
  ASSERT_TRUE(stream.feed("<r><!--"));
  std::string filler(64 << 10, 'x');
  Status fed = ok_status();
  // At most 300 pieces of 64 KiB are fed, or 18.75 MiB, and the loop ends at the first refusal.
  // The limit has to lie below that for the test to pass.
  for (int i = 0; fed && i < 300; ++i) fed = stream.feed(filler);
  ASSERT_FALSE(fed);
  // The place is the start of the comment, not the byte at which the limit was reached.
  EXPECT_EQ(fed.error(), "Xml error: markup too long at line 1, column 3");
  // A failed stream stays failed: finish repeats the first error and does not report an unclosed
  // element instead.
  EXPECT_EQ(stream.finish().error(), fed.error());
}

// An entry's element budget: a floor, then four elements per compressed byte; a document of
// more elements fails at the first one beyond it, with a text that names no place.
TEST(XmlStream, ElementsAreBoundedByTheEntrysBudget) {
  struct Case {
    uint64_t compressed;
    uint64_t max_elements;
  };
  // At 16 MiB four elements per byte just equal the floor of 64 Mi, and at 17 MiB they exceed it
  // with 68 Mi. The largest input must stop at the maximum, since multiplying it by four would
  // wrap around.
  const Case budgets[] = {
      {0, 64u << 20}, {16u << 20, 64u << 20}, {17u << 20, 68u << 20}, {UINT64_MAX, UINT64_MAX}};
  for (const Case& c : budgets) {
    EXPECT_EQ(ElementBudget::for_entry(c.compressed).max_elements, c.max_elements) << c.compressed;
  }

  const std::string document = "<r><a/>text<b><c/></b></r>";  // four elements
  for (uint64_t max_elements : {3u, 4u}) {
    Recorder recorder;
    XmlStream stream(recorder, XmlStream::Options{.budget = {max_elements, 1234}});
    Status fed = stream.feed(document);
    // finish is called only after a successful feed, so the status checked below is that of the
    // first failure.
    if (fed) fed = stream.finish();
    if (max_elements == 4) {
      EXPECT_TRUE(fed) << fed.error();
      // Counts elements, not tags or events: the two empty elements and the two with end tags make
      // four.
      EXPECT_EQ(stream.elements(), 4u);
    } else {
      ASSERT_FALSE(fed);
      // The compressed size is not used for the limit here, as max_elements is given directly; it
      // only appears in the text.
      EXPECT_EQ(fed.error(), "More than 3 XML elements in a part of 1234 compressed bytes");
      // The first three elements reach the handler. The fourth, c, is refused before its start
      // event.
      EXPECT_EQ(recorder.log, "<r><a></a>text<b>");
    }
  }
}

// A document fed in two pieces, cut after `cut` bytes.
Result<std::string> events_cut_at(std::string_view document, size_t cut) {
  // The cut may be at most the document's length, since substr throws beyond it. After a failed
  // first piece nothing more is fed, so the first error is the one returned.
  Recorder recorder;
  XmlStream stream(recorder);
  Status fed = stream.feed(document.substr(0, cut));
  if (fed) fed = stream.feed(document.substr(cut));
  if (fed) fed = stream.finish();
  if (!fed) return fed.failure();
  return recorder.log;
}

// Wherever the input is cut, the events and the place of a fault are those of the whole
// document; in particular a CR LF cut between its two bytes is one line end, not two.
TEST(XmlStream, AFaultIsPlacedTheSameWhereverTheInputIsCut) {
  // Line ends stand in each place where they are counted or converted differently: between tags,
  // inside tags and attribute values, and in comments, CDATA and processing instructions. Some
  // documents end in a fault, so its place gets compared; the last one is well formed.
  const std::string documents[] = {
      "<r>\r\n<a>\r\n</r>",
      "<?xml version=\"1.0\"?>\r\n<r\r\n a=\"1\"\r\n\r\n b=\"x\r\ny\">\r\n<!-- c\r\n "
      "-->\r\ntext\r\n<c/></r>\r\n<x",
      "<r a='\r\n'>\r\r\n\r\n</r \r\n>\r\n\r\n<s/>",
      "\r\n\r\n<r>\r\n<![CDATA[\r\n]]>\r\n<?pi \r\n?>&amp;\r\n&bad;</r>",
      "<r>\r\n<a>\r\n</a>\r\n</r>\r\n",
  };
  for (const std::string& document : documents) {
    auto whole = events(document);
    // Runs over the cuts that leave both pieces non-empty.
    for (size_t cut = 1; cut < document.size(); ++cut) {
      SCOPED_TRACE(document + " cut at " + std::to_string(cut));
      auto pieces = events_cut_at(document, cut);
      ASSERT_EQ(pieces.ok(), whole.ok());
      EXPECT_EQ(pieces ? *pieces : pieces.error(), whole ? *whole : whole.error());
    }
  }
  auto refused = events("<r>\r\n<a>\r\n</r>");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Xml error: mismatched tag at line 3, column 2");
}

// Thousands of prefixes, each redeclared inside an element and left again: every name
// resolves to the innermost declaration, also after many have come and gone.
TEST(XmlStream, ThousandsOfPrefixesComeAndGo) {
  constexpr int kPrefixes = 3000;
  NamespaceRecorder recorder;
  recorder.namespaces.clear();
  std::string document = "<r";
  for (int i = 0; i < kPrefixes; ++i) {
    document += " xmlns:n" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    recorder.namespaces.push_back("urn:" + std::to_string(i));
  }
  document += ">";
  std::string expected = "<r>";
  // Every seventh prefix gets an element that redeclares it, 429 in all, while the other outer
  // declarations stay in scope untouched.
  for (int i = 0; i < kPrefixes; i += 7) {
    std::string prefix = 'n' + std::to_string(i);
    std::string inner = "{urn:" + std::to_string(i) + "x}";
    std::string outer = "{urn:" + std::to_string(i) + "}";
    // A new prefix and a redeclared one on the same element, used inside and after it.
    document += "<" + prefix + ":c xmlns:" + prefix + "=\"urn:" + std::to_string(i) + "x\" xmlns:m" +
                std::to_string(i) + "=\"urn:0\"><m" + std::to_string(i) + ":d/><" + prefix + ":d/></" +
                prefix + ":c><" + prefix + ":e/>";
    expected += "<" + inner + "c><{urn:0}d></{urn:0}d><" + inner + "d></" + inner + "d></" + inner + "c><" +
                outer + "e></" + outer + "e>";
  }
  // m7 was declared only on the element for prefix n7, which has long been closed, so using it
  // here must fail although the same name resolved earlier.
  document += "<m7:gone/></r>";
  auto events = namespace_events(document, 4096, recorder);
  ASSERT_FALSE(events);
  // Compares only the beginning of the text, because the place depends on the length of the
  // generated document.
  EXPECT_EQ(events.error().substr(0, 30), "Xml error: unbound prefix at l");
  // The document ends in the 10 bytes of "<m7:gone/>" and the 4 of "</r>", so this removes just
  // the offending element and the rest must parse.
  document.replace(document.size() - 14, 10, "");
  events = namespace_events(document, 4096, recorder);
  ASSERT_TRUE(events) << events.error();
  EXPECT_EQ(*events, expected + "</r>");
}

// Two prefixes for one namespace make two attributes of the same name, also among many.
TEST(XmlStream, DuplicateAttributesAmongManyPrefixedOnes) {
  std::string declarations;
  std::string attributes;
  for (int i = 0; i < 20; ++i) {
    declarations += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    attributes += " p" + std::to_string(i) + ":a=\"1\"";
  }
  // All twenty attributes have the local name a, but each is in its own namespace, so none repeats
  // another.
  EXPECT_TRUE(events("<r" + declarations + attributes + "/>"));
  // q is bound to the same namespace as p13, so q:a and p13:a are one name although they are
  // spelled differently. The clash shows only after the prefixes are resolved.
  auto refused = events("<r" + declarations + " xmlns:q=\"urn:13\"" + attributes + " q:a=\"2\"/>");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Xml error: duplicate attribute at line 1, column 0");
}

// Pauses after the first start tag named `at`; records every event like Recorder.
class Pausing : public Recorder {
 public:
  explicit Pausing(std::string at) : at_(std::move(at)) {}
  // Set only when the stream has accepted the pause, so a refused request leaves it false and the
  // next element of that name asks again.
  bool paused = false;
  void on_start(const XmlName& name, const XmlAttributes& attributes) override {
    // Recorded before the pause is asked for, so the head's log includes the start tag of the
    // paused element and the parts' logs can follow it directly.
    Recorder::on_start(name, attributes);
    if (!paused && name.local == at_) paused = pause();
  }

 private:
  std::string at_;
};

// A document parsed up to a pause and then in parts cut before each "<row": the events of
// the parts, in order, are those of the whole document.
TEST(XmlStream, APausedParseGoesOnInPartsWithTheSameEvents) {
  // The paused element redeclares w and adds p, and the default namespace contains an escaped
  // ampersand. All of this has to be in force again when a part starts, or the names in its events
  // would differ from the whole document's.
  const std::string document =
      "<?xml version=\"1.0\"?>\n<w:book xmlns:w=\"urn:w\" xmlns=\"urn:&amp;d\"><meta x=\"1\"/>"
      "<w:data xmlns:p=\"urn:p\" xmlns:w=\"urn:w2\">"
      "<row n=\"1\"><p:c w:a=\"x\">one</p:c></row>\n<row n=\"2\"><c>two</c><c/></row>"
      "<row n=\"3\"/><!-- --><row n=\"4\">four</row></w:data><tail/></w:book>";
  auto whole = events(document);
  ASSERT_TRUE(whole) << whole.error();

  for (size_t piece : {document.size(), size_t{1}, size_t{7}}) {
    SCOPED_TRACE(piece);
    Pausing head("data");
    XmlStream stream(head, XmlStream::Options{.pausable = true});
    // Stops feeding once the pause is taken. With a large piece the stream has then been given
    // bytes beyond the pause, so the offset, not the amount fed, says where the parts begin.
    for (size_t at = 0; at < document.size() && !stream.paused_at(); at += piece) {
      ASSERT_TRUE(stream.feed(std::string_view(document).substr(at, piece)));
    }
    const XmlResumePoint* point = stream.paused_at();
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->depth, 2u);
    // The offset lies just behind the start tag, whose text is 41 bytes long.
    EXPECT_EQ(document.substr(point->offset - 41, 41), "<w:data xmlns:p=\"urn:p\" xmlns:w=\"urn:w2\">");
    // The end tags of the two open elements, innermost first, spelled with the document's own
    // prefixes.
    EXPECT_EQ(point->closing, "</w:data></w:book>");

    std::string log = head.log;
    std::string_view rest = std::string_view(document).substr(point->offset);
    std::vector<std::string_view> parts;
    // The search starts at 1 because the rest begins with a "<row" itself; from 0 it would find
    // that one and cut off empty parts forever. The four rows give four parts, and what stands
    // between two rows goes with the part before.
    for (size_t cut = rest.find("<row", 1); cut != std::string_view::npos; cut = rest.find("<row", 1)) {
      parts.push_back(rest.substr(0, cut));
      rest.remove_prefix(cut);
    }
    parts.push_back(rest);
    for (size_t i = 0; i < parts.size(); ++i) {
      Recorder part;
      // The flag marks the last part, which contains the real end tags of the paused element and
      // its parent. The earlier parts end with these still open.
      XmlStream part_stream(part, *point, i + 1 == parts.size());
      ASSERT_TRUE(part_stream.feed(parts[i]));
      Status finished = part_stream.finish();
      ASSERT_TRUE(finished) << finished.error();
      log += part.log;
    }
    // Equality also shows that a part does not report the reopened elements, as their start tags
    // are already in the head's log.
    EXPECT_EQ(log, *whole);
  }
}

TEST(XmlStream, APauseIsRefusedWhereNoPartCouldFollow) {
  struct Case {
    std::string document;
    bool pauses;
  };
  // An empty element has no content for a part to hold, so the pause is refused there and taken at
  // a later element of that name, if there is one.
  const Case cases[] = {
      {"<r><data/><data>x</data></r>", true},  // not at the empty one, at the next
      {"<r><data/></r>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    Pausing handler("data");
    XmlStream stream(handler, XmlStream::Options{.pausable = true});
    ASSERT_TRUE(stream.feed(c.document));
    EXPECT_EQ(stream.paused_at() != nullptr, c.pauses);
    // Feeding the whole document and finishing still succeeds after a pause was taken.
    EXPECT_TRUE(stream.finish());
  }
  // Without the option a pause is never taken.
  Pausing handler("data");
  EXPECT_TRUE(parse_xml("<r><data>x</data></r>", handler));
  // The element has content, so it is the missing option alone that makes pause return false.
  EXPECT_FALSE(handler.paused);
}

// A part whose own elements are still open at its end, or that closes the reopened ones
// early, fails; so does one that uses a prefix declared only in another part.
TEST(XmlStream, APartMustBeWholeInItself) {
  // A resume point made by hand: the start tags to reopen with their declarations, the matching
  // end tags, and the number of elements they open.
  XmlResumePoint point;
  point.opening = "<r xmlns:p=\"urn:p\"><d>";
  point.closing = "</d></r>";
  point.depth = 2;
  // In order: elements left open, the reopened d closed and opened again so that the depth
  // balances, a prefix that the opening does not declare, and a comment that does not end.
  const std::string parts[] = {"<row><c>", "<row/></d><d>", "<q:row/>", "<row><!-- "};
  for (const std::string& part : parts) {
    SCOPED_TRACE(part);
    Recorder recorder;
    XmlStream stream(recorder, point, false);
    Status parsed = stream.feed(part);
    // Some faults show while feeding and others only at the end, so either call may be the one to
    // fail.
    if (parsed) parsed = stream.finish();
    EXPECT_FALSE(parsed);
  }
  Recorder recorder;
  XmlStream stream(recorder, point, false);
  // The counterpart that must pass: p resolves through the opening, and the reopened r and d do
  // not appear in the log.
  ASSERT_TRUE(stream.feed("<row><p:c/></row>"));
  ASSERT_TRUE(stream.finish());
  EXPECT_EQ(recorder.log, "<row><{urn:p}c></c></row>");
}

// Asks for a stop at the element named "stop" and counts the events that still arrive afterwards.
class Aborting : public XmlHandler {
 public:
  int events_after_stop = 0;
  void on_start(const XmlName& name, const XmlAttributes&) override {
    // Checked before the flag is set, so the start of "stop" itself does not count.
    if (stopped_) ++events_after_stop;
    if (name.local == "stop") {
      stopped_ = true;
      abort("stopped by the handler");
    }
  }
  void on_end(const XmlName&) override {
    if (stopped_) ++events_after_stop;
  }
  void on_text(std::string_view) override {
    if (stopped_) ++events_after_stop;
  }

 private:
  bool stopped_ = false;
};

TEST(XmlStream, AHandlerCanStopTheParseWithItsOwnText) {
  Aborting handler;
  // The end of the empty stop element comes from the same tag that caused the abort, and it must
  // be held back too, like the element and text that follow.
  Status parsed = parse_xml("<r><stop/><more/>text</r>", handler);
  ASSERT_FALSE(parsed);
  // The handler's text arrives unchanged, without the parser's prefix or a place.
  EXPECT_EQ(parsed.error(), "stopped by the handler");
  EXPECT_EQ(handler.events_after_stop, 0);
}

}  // namespace
}  // namespace vexmar::parse
