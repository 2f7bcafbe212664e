/*
 * Checks the three-way merge of one setting when several windows write the same file.
 * merge_setting gets the value this window last knew, the value it sets now and the value in the
 * file. Lists of uniquely named records merge record by record; any other value is replaced whole
 * by this window's.
 */
#include "shell/settings_merge.h"

#include <gtest/gtest.h>

#include <optional>

namespace vexmar::shell {
namespace {

using Json = nlohmann::json;

// A saved setting as the page stores it, reduced to what tells two apart.
Json record(const char* name, const char* format = "xlsx") {
  return Json{{"name", name}, {"format", format}};
}

// The optional fields separate "not there" from a JSON null, which is a value a setting can hold.
struct Case {
  const char* name;
  std::optional<Json> base;  // none: this window never read the key
  Json mine;
  std::optional<Json> theirs;  // none: the key is not in the file
  Json expected;
};

void check(const Case& c) {
  // A missing value is passed as a null pointer; merge_setting takes no other sign for it.
  const Json* base = c.base ? &*c.base : nullptr;
  const Json* theirs = c.theirs ? &*c.theirs : nullptr;
  EXPECT_EQ(merge_setting(base, c.mine, theirs), c.expected) << c.name;
}

TEST(MergeSetting, NobodyElseChangedTheKey) {
  // When the file still equals the base, the result is simply this window's value, order included.
  const Case cases[] = {
      {"the key is not in the file", Json::array({record("X")}), Json::array(), std::nullopt, Json::array()},
      {"never read and not in the file", std::nullopt, true, std::nullopt, true},
      {"a scalar", false, true, false, true},
      // Saved again without a change: it still goes last, as on the page.
      {"a record saved again", Json::array({record("A"), record("C"), record("B")}),
       Json::array({record("A"), record("B"), record("C")}),
       Json::array({record("A"), record("C"), record("B")}),
       Json::array({record("A"), record("B"), record("C")})},
  };
  for (const Case& c : cases) check(c);
}

TEST(MergeSetting, NamedRecordsMergePerName) {
  // A record is judged by comparing this window's list with its base. With base [X], a list of []
  // means X was deleted here, so a file of [X, Weekly] becomes [Weekly]. A list of [X, Monthly]
  // against an empty file gives [Monthly], because X was not touched here and was deleted there. A
  // record saved here moves to the end: from base [A, B, C] to [A, C, B] marks B as saved, so [A,
  // B, C, W] becomes [A, C, W, B]. Without a base nothing can count as deleted.
  const Case cases[] = {
      {"saved here and there: theirs first, as saved earlier", Json::array({record("X")}),
       Json::array({record("X"), record("Monthly")}), Json::array({record("X"), record("Weekly")}),
       Json::array({record("X"), record("Weekly"), record("Monthly")})},
      {"deleted here while another was saved there", Json::array({record("X")}), Json::array(),
       Json::array({record("X"), record("Weekly")}), Json::array({record("Weekly")})},
      {"a deletion there is not undone by a save here", Json::array({record("X")}),
       Json::array({record("X"), record("Monthly")}), Json::array(), Json::array({record("Monthly")})},
      {"changed here: replaced and moved last", Json::array({record("X", "csv")}),
       Json::array({record("X", "tsv")}), Json::array({record("X", "csv"), record("W")}),
       Json::array({record("W"), record("X", "tsv")})},
      {"changed there, kept here", Json::array({record("X", "csv"), record("Y")}),
       Json::array({record("X", "csv"), record("Y"), record("M")}),
       Json::array({record("X", "tsv"), record("Y")}),
       Json::array({record("X", "tsv"), record("Y"), record("M")})},
      {"changed in both: this window's save wins", Json::array({record("X", "csv")}),
       Json::array({record("X", "tsv")}), Json::array({record("X", "txt")}),
       Json::array({record("X", "tsv")})},
      {"saved here again unchanged goes last", Json::array({record("A"), record("B"), record("C")}),
       Json::array({record("A"), record("C"), record("B")}),
       Json::array({record("A"), record("B"), record("C"), record("W")}),
       Json::array({record("A"), record("C"), record("W"), record("B")})},
      {"nothing changed here", Json::array({record("X")}), Json::array({record("X")}),
       Json::array({record("X"), record("W")}), Json::array({record("X"), record("W")})},
      {"never read here: nothing is deleted", std::nullopt, Json::array({record("M")}),
       Json::array({record("W")}), Json::array({record("W"), record("M")})},
      {"a deletion there among records kept here", Json::array({record("X"), record("Y")}),
       Json::array({record("X"), record("Y"), record("M")}), Json::array({record("Y")}),
       Json::array({record("Y"), record("M")})},
  };
  for (const Case& c : cases) check(c);
}

TEST(MergeSetting, AnythingElseIsReplacedWhole) {
  // Here the other window's change is lost. The scalar case shows that this holds even if this
  // window's value equals its base: false over false still replaces the true in the file. Names
  // must be texts and unique to identify a record, so one unfit list, even if only the file's,
  // turns the merge off.
  const Case cases[] = {
      {"a scalar changed there", false, false, true, false},
      {"a list of plain values", Json::array({1}), Json::array({1, 3}), Json::array({1, 2}),
       Json::array({1, 3})},
      {"names that repeat", Json::array({record("X")}), Json::array({record("X"), record("M")}),
       Json::array({record("W"), record("W")}), Json::array({record("X"), record("M")})},
      {"a record without a text name", Json::array(), Json::array({record("M")}),
       Json::array({Json{{"name", 7}}}), Json::array({record("M")})},
      {"the file holds no list", Json::array(), Json::array({record("M")}), "text",
       Json::array({record("M")})},
      {"this window sets no list", Json::array({record("X")}), nullptr, Json::array({record("W")}), nullptr},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace vexmar::shell
