/*
 * Checks how delimited text becomes tables, at three levels. The record scanner is compared with
 * the delimited reader on awkward inputs, tables built from decoded text in chunks are compared
 * with a single scan, and small files written to a scratch folder go through the loading
 * functions. Tables are turned into plain optional strings before comparison, so a null cell and
 * an empty or blank string stay distinct. Failures are compared by message text, as a prefix where
 * the message ends in text the test doesn't fix.
 */
#include "merge/load/load.h"

#include <gtest/gtest.h>

#include "merge/load/delimited_scan.h"
#include "merge/table/blank_text.h"
#include "merge_fixtures.h"
#include "parse/text/delimited_reader.h"
#include "support/read_all_records.h"

namespace vexmar::merge {
namespace {

// Each field is copied into an owned string because both the field vector and the buffer are
// temporary: the vector is passed again for the next record and the buffer ends with this
// function.
std::vector<std::vector<std::string>> scan_all(std::string_view text, char delimiter) {
  TextBuffer buffer;
  RecordScanner scanner(text, 0, text.size(), delimiter, buffer);
  std::vector<CellRef> fields;
  std::vector<std::vector<std::string>> records;
  while (scanner.next_record(fields)) {
    records.emplace_back();
    for (CellRef f : fields) records.back().emplace_back(f.text());
  }
  return records;
}

// The loader turns the scanner's fields into cells (views where it can, stored copies where a
// field was rebuilt); its records must read exactly as the delimited reader's.
TEST(RecordScanner, AgreesWithTheDelimitedReader) {
  // No expected records are written down: the delimited reader is the reference. The texts mix
  // line ends, doubled quotes, quotes in the middle of a field, an unclosed quote, empty fields
  // and input without a final line break.
  const std::vector<std::string> texts = {
      "a,b,c\n1,2,3\n",
      "a,b\r\n\r\n1,2\r\r\n3,4",
      "\"x,y\",z\n\"multi\nline\",2\n",
      "\"he said \"\"hi\"\"\",b\n",
      "\"ab\"c\"d\",e\n",
      "a\"b,c\n",
      ",,\n,\n",
      "a,\n",
      "\"never closed,a\nb",
      "\"\",\"\"\"\"\n",
      "   \n\t,x\n",
      "last,\"quoted\"",
      "",
      "\n\n\r\n",
  };
  for (const auto& text : texts) {
    // Running each text with every delimiter changes its meaning. With ';' the commas are ordinary
    // characters, so "a,b,c" is one field and the closing quote of "x,y" is followed by more text
    // instead of a field end.
    for (char delimiter : {',', ';', '\t'}) {
      EXPECT_EQ(scan_all(text, delimiter), test_support::read_all_records(text, delimiter)) << text;
    }
  }
}

TEST(RecordScanner, LongFieldsAreStoredBehindALengthPrefix) {
  // 70000 characters exceed 65535, the largest length a 16-bit count can hold.
  std::string big(70000, 'x');
  // The two long fields take different routes. The first is bare text; the second is quoted and
  // ends in a doubled quote, so it must be rebuilt and comes out one character longer, at 70001.
  auto records = scan_all("h\n" + big + ",\"" + big + "\"\"\"\n", ',');
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1][0], big);
  EXPECT_EQ(records[1][1], big + "\"");
}

// Chunks are scanned in parallel from guessed record starts; a guess that falls inside a
// quoted field must not change the table.
TEST(DelimitedTable, ChunkedScanEqualsOneScan) {
  std::string text = "id,note,other\n";
  // The record kinds overlap on different periods, so quoted line breaks, stray quotes and empty
  // lines meet in many combinations and at many offsets.
  for (int i = 0; i < 3000; ++i) {
    text += std::to_string(i) + ",";
    // The quoted note holds two line breaks, doubled quotes and a comma. A scan starting after its
    // first line break would take the line with "two" for a record, and one starting after the
    // second would read an empty id followed by a note.
    text += (i % 7 == 0) ? "\"line one\nline \"\"two\"\"\n,end\"" : (i % 5 == 0 ? "a\"b" : "plain");
    text += (i % 11 == 0) ? "\n\n" : ",z\n";
  }
  auto decoded = std::make_shared<const parse::DecodedText>(text, 0);
  auto one = table_from_delimited_text(decoded, ',', 0, false, 1);
  auto chunked = table_from_delimited_text(decoded, ',', 0, false, 8, 64);
  ASSERT_TRUE(one.ok() && chunked.ok());
  // The fixed height catches a mistake both scans share, which comparing them alone would miss.
  // Empty lines add no record even though blank rows are kept here: 273 of the 3000 records are
  // followed by one.
  EXPECT_EQ(one->height(), 3000u);
  EXPECT_EQ(rows_of(*one), rows_of(*chunked));
  // Windows line ends and blank rows dropped on request give the same table in chunks.
  std::string crlf = "a;b\r\n";
  // Every third record has only blank fields and is followed by an empty line; the others carry a
  // Windows line end inside quotes, where it is data and not a record end.
  for (int i = 0; i < 2000; ++i) crlf += (i % 3 == 0) ? " ; \r\n\r\n" : std::to_string(i) + ";\"x\r\ny\"\r\n";
  auto crlf_decoded = std::make_shared<const parse::DecodedText>(crlf, 0);
  auto crlf_one = table_from_delimited_text(crlf_decoded, ';', 0, true, 1);
  auto crlf_chunked = table_from_delimited_text(crlf_decoded, ';', 0, true, 8, 50);
  ASSERT_TRUE(crlf_one.ok() && crlf_chunked.ok());
  // Of the indices 0 to 1999, 667 are multiples of three and give blank records, which leaves 2000
  // - 667 = 1333 rows.
  EXPECT_EQ(crlf_one->height(), 1333u);
  EXPECT_EQ(rows_of(*crlf_one), rows_of(*crlf_chunked));
  // A file that opens a quote in its first record and never closes it.
  std::string open_quote = "a,b\n1,\"" + std::string(5000, 'q') + "\n2,3\n" + std::string(5000, 'r') + "\n";
  auto open_decoded = std::make_shared<const parse::DecodedText>(open_quote, 0);
  auto open_one = table_from_delimited_text(open_decoded, ',', 0, false, 1);
  auto open_chunked = table_from_delimited_text(open_decoded, ',', 0, false, 8, 100);
  ASSERT_TRUE(open_one.ok() && open_chunked.ok());
  // The unclosed quote swallows the rest of the text, so "2,3" and the long line of 'r' belong to
  // the second field of the only data record. Any guessed start after that quote lies inside the
  // field.
  EXPECT_EQ(open_one->height(), 1u);
  EXPECT_EQ(rows_of(*open_one), rows_of(*open_chunked));
}

// Records shorter than the header leave the rest of their row null, whichever way the
// columns store it: long runs of short records, short records between full ones, records
// longer than the header, blank records dropped among them.
TEST(DelimitedTable, ShortRecordsReadAsNulls) {
  const size_t width = 6;
  std::string text = "a,b,c,d,e,f\n";
  Cells expected;
  for (size_t record = 0; record < 4000; ++record) {
    // The first 1000 records have one field. The next 1000 cycle through record % 8, with 0 raised
    // to 1 below and 7 exceeding the header by one. After that, two fields are usual and every
    // multiple of 97 is full.
    size_t fields = record < 1000 ? 1 : (record < 2000 ? record % 8 : (record % 97 == 0 ? width : 2));
    if (fields == 0) fields = 1;
    std::vector<std::optional<std::string>> row(width);
    for (size_t field = 0; field < fields; ++field) {
      // The number encodes record and field, so a misplaced value shows up. Record 2037 is 97 * 21
      // and therefore full: 20370, 20371, 20372, an empty field, 20374, 20375. The empty fourth
      // field must read as null even in a record that reaches it.
      std::string value = field == 3 ? "" : std::to_string(record * 10 + field);
      text += (field > 0 ? "," : "") + value;
      // The seventh field of a long record is written to the text but not expected in the table;
      // without the width check it would index past the end of the row.
      if (field < width && !value.empty()) row[field] = value;
    }
    text += "\n";
    if (record % 500 == 0) text += " , \n";  // blank, dropped on request
    expected.push_back(row);
  }
  auto decoded = std::make_shared<const parse::DecodedText>(text, 0);
  auto one = table_from_delimited_text(decoded, ',', 0, true, 1);
  auto chunked = table_from_delimited_text(decoded, ',', 0, true, 8, 256);
  ASSERT_TRUE(one.ok() && chunked.ok());
  // Both tables are held against independently built rows, so a mistake common to both scans can't
  // cancel out.
  EXPECT_EQ(rows_of(*one), expected);
  EXPECT_EQ(rows_of(*chunked), expected);
}

TEST(BlankText, UnicodeWhiteSpace) {
  EXPECT_TRUE(is_blank_text(""));
  EXPECT_TRUE(is_blank_text(" \t\r\n\v\f"));
  // These characters take more than one byte in UTF-8, so testing single bytes for ASCII white
  // space would not recognize them.
  EXPECT_TRUE(is_blank_text("\u00A0\u2003\u3000\u2028\u0085\u202F"));
  EXPECT_FALSE(is_blank_text(" x "));
  EXPECT_FALSE(is_blank_text("\u200B"));  // zero-width space is no white space
}

// One file to load and the table it must give. The name matters beyond messages, since its
// extension selects how the file is read.
struct LoadCase {
  std::string name;
  std::string contents;
  FileConfig config;  // path filled in by the test
  std::vector<std::string> columns;
  Cells rows;
};

TEST(LoadFileTable, DelimitedFiles) {
  // Header rows count records, not lines: in title.csv the empty line is skipped, so row 1 is
  // "x;y". A header row past the end gives an empty table, not an error. Blank means blank in
  // every field, including those beyond the header: blank_beyond_header.tsv keeps its row because
  // of the "x" that the table itself doesn't show. An empty field is null, while a kept " " stays
  // text.
  const std::vector<LoadCase> cases = {
      {"basic.csv", "a,b\n1,\n,2\n", config_for(""), {"a", "b"}, {{"1", nullopt}, {nullopt, "2"}}},
      {"title.csv", "Report;\n\nx;y\n1;2\n", config_for("", 1), {"x", "y"}, {{"1", "2"}}},
      {"ragged.csv",
       "a,b,c\n1,2\n1,2,3,4\n",
       config_for(""),
       {"a", "b", "c"},
       {{"1", "2", nullopt}, {"1", "2", "3"}}},
      {"beyond.csv", "a,b\n1,2\n", config_for("", 5), {}, {}},
      {"header_only.csv", "a,b\n1,2\n", config_for("", 1), {"1", "2"}, {}},
      {"blank_rows.csv",
       "a,b,c\n, ,\t\n,x,\n",
       config_for("", 0, true),
       {"a", "b", "c"},
       {{nullopt, "x", nullopt}}},
      {"blank_kept.csv", "a,b\n, \n", config_for("", 0, false), {"a", "b"}, {{nullopt, " "}}},
      {"blank_beyond_header.tsv", "a\n \tx\n", config_for("", 0, true), {"a"}, {{" "}}},
      {"excluded.csv",
       "a,b,c\n1,2,3\n",
       config_for("", 0, false, {"b", "b", "zz"}),
       {"a", "c"},
       {{"1", "3"}}},
      {"tabs.tsv", "a,b\tc\n1,2\t3\n", config_for(""), {"a,b", "c"}, {{"1,2", "3"}}},
      {"upper.CSV", "a\n1\n", config_for(""), {"a"}, {{"1"}}},
      {"empty.txt", "", config_for(""), {}, {}},
      {"one_empty_name.csv", "\n\"\"\n1\n", config_for(""), {""}, {{"1"}}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    FileConfig config = c.config;
    config.path = dir.write(c.name, c.contents);
    config.sheet_index = 3;  // ignored for delimited text
    // Excluded names may repeat or match nothing, as "b", "b", "zz" do, without causing a failure.
    // The extension is matched regardless of case, and a .tsv file splits on tabs only, so "a,b"
    // remains one name.
    auto table = load_file_table(config);
    ASSERT_TRUE(table.ok()) << c.name << ": " << table.error();
    EXPECT_EQ(table->names(), c.columns) << c.name;
    EXPECT_EQ(rows_of(*table), c.rows) << c.name;
  }
}

TEST(LoadFileTable, Failures) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string contents;
    std::vector<std::string> excluded;
    std::string error;
  };
  // Excluding "a" does not rescue dup.csv, because repeated names are rejected before exclusions
  // apply. Two empty names count as duplicates too. In latin1.csv the byte 0xE9 follows three
  // ASCII bytes, hence index 3; it opens a multi-byte sequence that the comma cannot continue.
  const std::vector<Case> cases = {
      {"dup.csv",
       "a,b,a\n1,2,3\n",
       {"a"},
       "DataFrame build error: duplicate: column with name 'a' has more than one occurrence"},
      {"empty_names.csv",
       ",\n1,2\n",
       {},
       "DataFrame build error: duplicate: column with name '' has more than one occurrence"},
      {"book.xlsm", "x", {}, "Unsupported format: .xlsm"},
      {"noext", "x", {}, "Unsupported format: ."},
      {"latin1.csv",
       std::string("caf\xE9,x"),
       {},
       "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3"},
  };
  for (const auto& c : cases) {
    auto table = load_file_table(config_for(dir.write(c.name, c.contents), 0, false, c.excluded));
    ASSERT_FALSE(table.ok()) << c.name;
    EXPECT_EQ(table.error(), c.error);
  }
  auto missing = load_file_table(config_for(dir.path("missing.csv")));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Could not read file: No such file or directory (os error 2)");
  auto workbook = load_file_table(config_for(dir.path("missing.xlsx")));
  ASSERT_FALSE(workbook.ok());
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
  // The remainder of the message is left open.
  EXPECT_EQ(workbook.error().rfind("Could not open '" + dir.path("missing.xlsx") + "': ", 0), 0u)
      << workbook.error();
}

// Files are opened in list order up to the first failure and their tables built after; the
// answer is still the first failure in list order, also when an earlier file fails only
// while its table is built.
TEST(LoadAllFiles, FirstFailureInListOrderWins) {
  TempDir dir;
  std::string ok = dir.write("ok.csv", "a\n1\n");
  std::string duplicate = dir.write("dup.csv", "a,a\n1,2\n");
  std::string latin1 = dir.write("latin1.csv", "caf\xE9\n");
  std::string missing = dir.path("missing.csv");
  std::string missing_book = dir.path("missing.xlsx");
  const std::string duplicate_text =
      "DataFrame build error: duplicate: column with name 'a' has more than one occurrence";
  const std::string missing_text = "Could not read file: No such file or directory (os error 2)";
  struct Case {
    std::vector<std::string> paths;
    std::string error;
  };
  // The pair of duplicate and missing is the delicate one: the second file already fails to open,
  // yet the first file's build error must be reported. Files named "never" don't exist, but they
  // would fail on their extension if an earlier failure didn't win.
  const std::vector<Case> cases = {
      {{ok, dir.write("bad.ods2", ""), missing}, "Unsupported format: .ods2"},
      {{ok, missing, dir.path("never.xlsm")}, missing_text},
      {{duplicate, missing}, duplicate_text},
      {{ok, duplicate, dir.path("never.xlsm")}, duplicate_text},
      {{latin1, missing}, "UTF-8 decode error: invalid utf-8 sequence of 1 bytes from index 3"},
      {{ok, missing_book, duplicate}, "Could not open '" + missing_book + "': "},
  };
  for (const auto& c : cases) {
    std::vector<FileConfig> files;
    for (const auto& path : c.paths) files.push_back(config_for(path));
    auto tables = load_all_files(files);
    ASSERT_FALSE(tables.ok()) << c.error;
    // Only the expected length is compared, because the message for the missing workbook continues
    // with a reason not spelled out here.
    EXPECT_EQ(tables.error().substr(0, c.error.size()), c.error);
    auto joined = load_all_files_for_join(files, {"a"});
    ASSERT_FALSE(joined.ok()) << c.error;
    EXPECT_EQ(joined.error().substr(0, c.error.size()), c.error);
  }
  // An empty list succeeds with no tables, and a path listed twice is loaded as two tables, not
  // merged into one.
  EXPECT_TRUE(load_all_files({})->tables.empty());
  EXPECT_EQ(load_all_files({config_for(ok), config_for(ok)})->tables.size(), 2u);
}

// "txt" output writes with the delimiter the first line of the first file's decoded text
// gives, whatever that file's format, so loading keeps it.
TEST(LoadAllFiles, KeepsTheFirstFilesDelimiter) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    parse::Delimiter expected;
  };
  // The UTF-16 case contains zero bytes, which would end a string built from a plain literal.
  // Taking int values also avoids a narrowing error for 0xFE and 0xFF where char is signed.
  auto bytes = [](std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += static_cast<char>(value);
    return text;
  };
  // The most frequent candidate in the first line wins. One comma against one semicolon gives
  // comma, and one tab against one comma gives tab. Quotes are not respected: the comma inside
  // "a,b" ties with the semicolon and wins. A lone carriage return doesn't end the line, so
  // cr_only_lines.csv counts three commas against one semicolon.
  const Case cases[] = {
      {"empty.csv", "", parse::Delimiter::Tab},
      {"two_semicolons.csv", "a;b;c,d\n", parse::Delimiter::Semicolon},
      {"comma_and_semicolon.txt", "a,b;c\n", parse::Delimiter::Comma},
      {"tab_and_comma.csv", "a\tb,c\n", parse::Delimiter::Tab},
      {"none.csv", "abc\n", parse::Delimiter::Tab},
      {"quoted_comma.csv", "\"a,b\";c\n", parse::Delimiter::Comma},
      {"crlf_first_line.csv", "a;b\r\nc,d,e,f\r\ng,h,i\r\n", parse::Delimiter::Semicolon},
      {"cr_only_lines.csv", "a;b\rc,d,e\rf,g\r", parse::Delimiter::Comma},
      {"utf16be_semicolons.csv", bytes({0xFE, 0xFF, 0, 'a', 0, ';', 0, 'b', 0, '\n', 0, ',', 0, ','}),
       parse::Delimiter::Semicolon},
      // A TSV file is read with tabs, yet its first line speaks for "txt" output all the same.
      {"commas.tsv", "a,b\tc,d\n", parse::Delimiter::Comma},
  };
  for (const Case& c : cases) {
    // The second file has two semicolons in its first line and must not influence the answer, not
    // even when the first file is empty and falls back to tab.
    std::string second = dir.write("second.csv", "x;y;z\n");
    auto loaded = load_all_files({config_for(dir.write(c.name, c.content)), config_for(second)});
    ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error();
    EXPECT_EQ(loaded->first_file_delimiter, c.expected) << c.name;
  }
  EXPECT_EQ(load_all_files({})->first_file_delimiter, parse::Delimiter::Tab);
}

TEST(LoadAllFilesForJoin, SparesEachFilesKey) {
  TempDir dir;
  std::string path = dir.write("f.csv", "A,B,C,other\n1,2,3,4\n");
  // Every column of every file is excluded, so whatever survives is exactly the key spared for
  // that file.
  std::vector<FileConfig> files(4, config_for(path, 0, false, {"A", "B", "C", "other"}));
  // Keys belong to files by position. The second file's empty key and the fourth file's absent one
  // both fall back to the first key, "A".
  auto tables = load_all_files_for_join(files, {"A", "", "B"});
  ASSERT_TRUE(tables.ok());
  EXPECT_EQ(tables->tables[0].names(), std::vector<std::string>{"A"});
  EXPECT_EQ(tables->tables[1].names(), std::vector<std::string>{"A"});
  EXPECT_EQ(tables->tables[2].names(), std::vector<std::string>{"B"});
  EXPECT_EQ(tables->tables[3].names(), std::vector<std::string>{"A"});
  EXPECT_EQ(files[0].excluded_columns.size(), 4u);  // the caller's record is unchanged
  // Every occurrence of the name goes, and the remaining names keep their order.
  EXPECT_EQ(remove_column_name({"x", "k", "y", "k"}, "k"), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace vexmar::merge
