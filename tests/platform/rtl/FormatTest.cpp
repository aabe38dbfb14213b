/*
 * Checks Format, which fills %-directives from a list of Variant arguments. It covers types s, d,
 * x, f, n, e and g, with width, precision, left alignment and explicit argument indexes. Numbers
 * use the global FormatSettings, which default to ',' as the decimal and ' ' as the thousands
 * separator. A directive without an argument of fitting type, or one that cannot be parsed, raises
 * EConvertError.
 */
#include "platform/rtl/Format.h"

#include "platform/rtl/FormatSettings.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

struct FormatCase {
  const char* pattern;
  std::vector<Variant> args;
  AnsiString expected;
};

TEST(Format, DirectivesThatWork) {
  const FormatCase cases[] = {
      {"Rejestrator czasu pracy  (%s)", {"tovan"}, "Rejestrator czasu pracy  (tovan)"},
      {"CALL pr_k_zad_barcode('DLG.put.code', '%s', '', '')",
       {"Żółć"_a},
       "CALL pr_k_zad_barcode('DLG.put.code', '"_a + "Żółć"_a + "', '', '')"},
      {"Item%d", {7}, "Item7"},
      {"%s|%d|%s|%s|%d|%d|%d|%d|%d", {"a", 1, "b", "", -2, 3, 4, 5, 6}, "a|1|b||-2|3|4|5|6"},
      {"%d", {std::numeric_limits<std::int64_t>::min()}, "-9223372036854775808"},
      {"%d", {std::numeric_limits<std::uint64_t>::max()}, "18446744073709551615"},
      {"%.3d|%5d|%-5d|", {7, -42, 42}, "007|  -42|42   |"},
      {"%x %.4x %X", {255, 10, -1}, "FF 000A FFFFFFFF"},
      {"%x", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"%.2s|%6s|%-6s|", {"abcdef", "ab", "ab"}, "ab|    ab|ab    |"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"100%%", {}, "100%"},
      {"%f|%.1f|%.0f", {1.5, 2.25, 2.5}, "1,50|2,2|2"},
      {"%n", {1234567.891}, "1 234 567,89"},
      {"%.0n", {-1234.0}, "-1 234"},
      {"%e", {12345.678}, "1,23456780000000E+004"},
      {"%g|%g", {0.1, 1e20}, "0,1|1E20"},
      {"no directives", {}, "no directives"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Format(c.pattern, c.args), c.expected) << c.pattern;
}

TEST(Format, DirectivesWithoutFittingArgumentFail) {
  const FormatCase cases[] = {
      {"%s", {}, ""},    {"%d %d", {1}, ""},  {"%s", {5}, ""},     {"%d", {"5"}, ""},
      {"%d", {1.5}, ""}, {"%f", {"1,5"}, ""}, {"%", {1}, ""},      {"%5", {1}, ""},
      {"%q", {1}, ""},   {"%.x", {1}, ""},    {"%3:s", {"a"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_THROW(Format(c.pattern, c.args), EConvertError) << c.pattern;
}

TEST(Format, NumbersFollowTheLocale) {
  ScopedFormatSettings restore;
  // Swapping the separators changes both %n grouping and the %g decimal point.
  FormatSettings().DecimalSeparator = '.';
  FormatSettings().ThousandSeparator = ',';
  EXPECT_EQ(Format("%n|%g", {1234.5, 0.5}), "1,234.50|0.5");
}

} // namespace
