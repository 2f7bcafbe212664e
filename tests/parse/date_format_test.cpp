#include "parse/date_format.h"

#include <gtest/gtest.h>

namespace vexmar::parse {
namespace {

TEST(DateFormat, BuiltInIds) {
  for (int id : {14, 17, 22, 27, 36, 45, 47, 50, 58}) EXPECT_TRUE(is_date_format_id(id)) << id;
  for (int id : {0, 1, 2, 9, 10, 13, 23, 26, 37, 44, 48, 49, 59, 164})
    EXPECT_FALSE(is_date_format_id(id)) << id;
}

TEST(DateFormat, CodesWithDateOrTimeTokensOutsideQuotesBracketsAndEscapes) {
  struct Case {
    const char* code;
    bool is_date;
  };
  const Case cases[] = {
      {"yyyy-mm-dd", true}, {"d/m/yy h:mm", true},        {"hh:mm:ss AM/PM", true}, {"[h]:mm:ss", true},
      {"[mm]:ss", true},    {"[$-409]d\\-mmm;@", true},   {"[Red]dd/mm", true},     {"General", false},
      {"0.00", false},      {"#,##0;[Red]-#,##0", false}, {"0.00E+00", false},      {"\"day\" 0", false},
      {"\\d0", false},      {"[$-409]0.00", false},       {"_(* #,##0_)", false},   {"@", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_date_format_code(c.code), c.is_date) << c.code;
}

}  // namespace
}  // namespace vexmar::parse
