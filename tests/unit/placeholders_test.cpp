#include "shell/placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

using Values = std::vector<std::string>;

TEST(FormatTemplateTest, FillsPlaceholders) {
  static const struct {
    const char* text;
    Values values;
    const char* expected;
  } kCases[] = {
      {"", {}, ""},
      {"no placeholders", {"unused"}, "no placeholders"},
      {"A%sB", {"x"}, "AxB"},
      {"%s", {""}, ""},
      {"%S", {"x"}, "x"},
      {"100%%", {}, "100%"},
      {"%%s", {}, "%s"},
      {"%%%s%%", {"x"}, "%x%"},
      {"%s-%s-%s", {"a", "b", "c"}, "a-b-c"},
      {"%s", {"a", "b"}, "a"},  // values beyond the last placeholder are ignored
      // Index: that value; the next plain placeholder continues after it.
      {"%0:s-%0:s", {"x"}, "x-x"},
      {"%1:s%s", {"a", "b", "c"}, "bc"},
      {"%2:s%0:s%s", {"a", "b", "c"}, "cab"},
      {"%s%0:s%s", {"a", "b"}, "aab"},
      {"%10:s", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
      // Width pads on the left, "-" on the right; never cuts.
      {"[%5s]", {"ab"}, "[   ab]"},
      {"[%-5s]", {"ab"}, "[ab   ]"},
      {"[%2s]", {"abcd"}, "[abcd]"},
      {"[%0s]", {"ab"}, "[ab]"},
      {"[%-s]", {"ab"}, "[ab]"},
      // Precision cuts to at most that many characters.
      {"[%.2s]", {"abcd"}, "[ab]"},
      {"[%.9s]", {"abcd"}, "[abcd]"},
      {"[%.0s]", {"abcd"}, "[]"},
      // Width and precision count UTF-8 characters, not bytes.
      {"[%.1s]", {"\xC3\xBC"}, "[\xC3\xBC]"},
      {"[%.2s]", {"G\xC3\xBCnter"}, "[G\xC3\xBC]"},
      {"[%.3s]", {"\xE2\x82\xAC\xF0\x9F\x98\x80xy"}, "[\xE2\x82\xAC\xF0\x9F\x98\x80x]"},
      {"[%4s]", {"\xC3\xBC\xC3\xA4"}, "[  \xC3\xBC\xC3\xA4]"},
      {"[%-3.2s]", {"\xC3\xBC\xC3\xA4\xC3\xB6"}, "[\xC3\xBC\xC3\xA4 ]"},
      // Invalid UTF-8: every byte that is not a continuation byte starts a
      // character, and so does the first; stray continuation bytes stay with
      // the character before them.
      {"[%.1s]", {"\xFF\xFEx"}, "[\xFF]"},
      {"[%.1s]", {"\x80\x80x"}, "[\x80\x80]"},
      {"[%3s]", {"\xBC"}, "[  \xBC]"},
      // Everything together: index, "-", width, precision, either letter case.
      {"[%1:5.2s]", {"a", "bcde"}, "[   bc]"},
      {"[%1:-5.2S]", {"a", "bcde"}, "[bc   ]"},
      {"[%-6.3s|%4.1s]", {"abcd", "xyz"}, "[abc   |   x]"},
      // Values are inserted as they are: no escaping, no re-scan.
      {"%s", {"<BR>%s%%"}, "<BR>%s%%"},
      {"%s\n%s", {"a\r\n", "b"}, "a\r\n\nb"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatTemplate(c.text, c.values), c.expected);
  }
}

// Both messages carry the whole template text. A "%" whose placeholder is
// cut off ("%5", "%1:" at the end, "%1:x") is no valid placeholder: format
// specifier. A complete placeholder whose letter asks for a number ("%d",
// "%5x") cannot get a text value: argument index, like a missing value.
TEST(FormatTemplateTest, RefusesTemplatesThatDoNotFitTheirValues) {
  enum Kind { kIndex, kSpecifier };
  static const struct {
    const char* text;
    Values values;
    Kind kind;
  } kCases[] = {
      {"%s %s", {"x"}, kIndex},
      {"%s", {}, kIndex},
      {"%1:s", {"x"}, kIndex},
      {"%0:s%s", {"x"}, kIndex},
      {"%d", {"1"}, kIndex},
      {"%D", {"1"}, kIndex},
      {"%5d", {"1"}, kIndex},
      {"%0:-3.1x", {"1"}, kIndex},
      {"%f %g %e %n %m %u %p", {"1", "2", "3", "4", "5", "6", "7"}, kIndex},
      {"first %s then %d", {"1", "2"}, kIndex},
      {"% ", {"x"}, kSpecifier},
      {"50% off", {"x"}, kSpecifier},
      {"%", {"x"}, kSpecifier},
      {"ab%", {"x"}, kSpecifier},
      {"%5", {"x"}, kSpecifier},
      {"%1:", {"x", "y"}, kSpecifier},
      {"%1:x", {"x", "y"}, kIndex},  // x is a letter that wants a number
      {"%1:z", {"x", "y"}, kSpecifier},
      {"%z", {"x"}, kSpecifier},
      {"%:s", {"x"}, kSpecifier},
      {"%-1:s", {"x", "y"}, kSpecifier},  // the index comes before "-"
      {"%5-s", {"x"}, kSpecifier},
      {"%*s", {"3", "x"}, kSpecifier},
      {"%.-1s", {"x"}, kSpecifier},
      {"%s%", {"x"}, kSpecifier},
      {"%99999999999s", {"x"}, kSpecifier},  // width beyond any int
      {"%0:99999999999s", {"x"}, kSpecifier},
      // Width and precision are at most 4096.
      {"%4097s", {"x"}, kSpecifier},
      {"%-4097s", {"x"}, kSpecifier},
      {"%.4097s", {"x"}, kSpecifier},
      {"%0:1556498661s", {"x"}, kSpecifier},
      {"%4097d", {"x"}, kSpecifier},
      // A "." must be followed by the precision's digits.
      {"%.s", {"x"}, kSpecifier},
      {"%5.s", {"x"}, kSpecifier},
      {"%0:-.S", {"x"}, kSpecifier},
      {"%.", {"x"}, kSpecifier},
      {"%5000:s", {"x"}, kIndex},  // an index is no width: no value there
      // The first fault from the left decides.
      {"%s % ", {}, kIndex},
      {"% %s", {}, kSpecifier},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string expected =
        std::string(c.kind == kIndex ? "Invalid argument index in format \""
                                     : "Invalid format specifier : \"") +
        c.text + "\"";
    try {
      FormatTemplate(c.text, c.values);
      ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

TEST(FormatTemplateTest, ErrorShowsTheWholeTemplate) {
  const std::string text = "<p>%s</p>\n<p>%s</p>\n";
  try {
    FormatTemplate(text, {"only one"});
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid argument index in format \"" + text + "\"");
  }
}

TEST(FormatTemplateTest, WidthAndPrecisionUpTo4096) {
  EXPECT_EQ(FormatTemplate("%1000s", {"x"}), std::string(999, ' ') + "x");
  EXPECT_EQ(FormatTemplate("%4096s", {"x"}), std::string(4095, ' ') + "x");
  EXPECT_EQ(FormatTemplate("%-4096s", {"x"}), "x" + std::string(4095, ' '));
  const std::string long_value(5000, 'a');
  EXPECT_EQ(FormatTemplate("%.4096s", {long_value}), std::string(4096, 'a'));
}

}  // namespace
}  // namespace stempeluhr
