// The shared ASCII helpers: only ASCII letters, blanks and digits count, so a
// byte of a UTF-8 character is never lowered, trimmed or read as a digit.
#include "shell/ascii.h"

#include <gtest/gtest.h>

namespace stempeluhr {
namespace {

TEST(AsciiTest, LetterCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(AsciiLowered("Content-TYPE: Ä @[`{"), "content-type: Ä @[`{");
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Content-Disposition", "content-DISPOSITION"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("Ä", "ä"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("name", "names"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));  // 0x40 and 0x60 differ by the case bit
}

TEST(AsciiTest, EachTrimTakesItsOwnBlanks) {
  const struct {
    const char* text;
    const char* space_and_tab;
    const char* with_return;
    const char* controls_and_spaces;
  } kCases[] = {
      {" \tvalue\t ", "value", "value", "value"},
      {"\rvalue\r", "\rvalue\r", "value", "value"},
      {"\nvalue\x01", "\nvalue\x01", "\nvalue\x01", "value"},
      {" two words ", "two words", "two words", "two words"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
      {" \t\r ", "\r", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimAscii(c.text, kSpaceAndTab), c.space_and_tab);
    EXPECT_EQ(TrimAscii(c.text, kSpaceTabAndReturn), c.with_return);
    EXPECT_EQ(TrimControlsAndSpaces(c.text), c.controls_and_spaces);
  }
}

TEST(AsciiTest, ControlsAreTheBytesBelowSpaceAndDelete) {
  const struct {
    std::string text;
    bool control;
  } kCases[] = {
      {"Jörg Maier", false},
      {"", false},
      {" ~", false},                   // 0x20 and 0x7E: the printable ends
      {"\xC2\x85\xC2\x9F", false},     // C1 controls in UTF-8: bytes above 0x7F
      {std::string("a\0b", 3), true},  // NUL
      {"a\tb", true},
      {"a\rb", true},
      {"a\nb", true},
      {"\x1B[31m", true},  // ESC
      {"\x1F", true},
      {"a\x7F", true},  // DEL
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ContainsAsciiControl(c.text), c.control);
  }
}

TEST(AsciiTest, ReadDigitsTakesExactlyItsWidth) {
  int out = -1;
  EXPECT_TRUE(ReadDigits("2026-03-05", 5, 2, out));
  EXPECT_EQ(out, 3);
  EXPECT_TRUE(ReadDigits("2026-03-05", 0, 4, out));
  EXPECT_EQ(out, 2026);
  out = -1;
  EXPECT_FALSE(ReadDigits("2026-03-05", 3, 2, out));  // "6-"
  EXPECT_FALSE(ReadDigits("2026-03-05", 8, 3, out));  // past the end
  EXPECT_FALSE(ReadDigits("2026-03-05", 11, 1, out));
  EXPECT_FALSE(ReadDigits("+1", 0, 2, out));
  EXPECT_EQ(out, -1);  // untouched by a failed read
}

TEST(AsciiTest, DecimalNumberIsPlainDigitsWithinTheRange) {
  const struct {
    const char* text;
    std::optional<long long> number;
  } kCases[] = {
      {"0", 0},
      {"255", 255},
      {"007", 7},
      {"256", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1x", std::nullopt},
      {"1e2", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecimalNumber(c.text, 0, 255), c.number);
  }
  EXPECT_EQ(DecimalNumber("0", 1, 255), std::nullopt);
}

}  // namespace
}  // namespace stempeluhr
