/*
 * Tests the UTF-8 helpers. IsValidUtf8 is checked against well-formed and malformed byte
 * sequences, Utf8Characters against character counts, and Utf8Prefix against a byte limit it must
 * meet without splitting a character.
 */
#include "security/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace stempeluhr {
namespace {

using namespace std::string_literals;

// Decoding is strict: overlong forms, surrogates, values above U+10FFFF and lead bytes from F5 up
// are refused, while NUL, control bytes and U+FFFF pass. The "s" literal keeps the embedded NUL,
// where a plain C string would end.
TEST(Utf8Test, WellFormedOrNot) {
  static const struct {
    const char* what;
    std::string text;
    bool valid;
  } kCases[] = {
      {"empty", "", true},
      {"ASCII with NUL and controls", "a\0b\x01\x7F"s, true},
      {"umlauts", "Jörg Müller", true},
      {"euro sign (3 bytes)", "\xE2\x82\xAC", true},
      {"emoji (4 bytes)", "\xF0\x9F\x98\x80", true},
      {"last code point U+10FFFF", "\xF4\x8F\xBF\xBF", true},
      {"U+FFFF", "\xEF\xBF\xBF", true},
      {"lone FF", "\xFF", false},
      {"lone continuation", "a\x80", false},
      {"truncated 2-byte", "\xC3", false},
      {"truncated 3-byte", "\xE2\x82", false},
      {"truncated 4-byte at the end", "x\xF0\x9F\x98", false},
      {"lead byte followed by ASCII", "\xC3(", false},
      {"overlong slash C0 AF", "\xC0\xAF", false},
      {"overlong C1", "\xC1\xBF", false},
      {"overlong 3-byte", "\xE0\x80\xAF", false},
      {"overlong 4-byte", "\xF0\x80\x80\xAF", false},
      {"surrogate U+D800", "\xED\xA0\x80", false},
      {"last before surrogates U+D7FF", "\xED\x9F\xBF", true},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 lead", "\xF5\x80\x80\x80", false},
      {"Latin-1 ö", "J\xF6rg", false},
      {"third byte not a continuation", "\xE2\x82(", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
  }
}

// Characters are counted, not bytes: the euro sign and the emoji take 3 and 4 bytes but count as
// one each.
TEST(Utf8Test, CharactersCountedAsTheColumnsCount) {
  EXPECT_EQ(Utf8Characters(""), 0u);
  EXPECT_EQ(Utf8Characters("abc"), 3u);
  EXPECT_EQ(Utf8Characters("Jörg"), 4u);
  EXPECT_EQ(Utf8Characters("\xE2\x82\xAC\xF0\x9F\x98\x80"), 2u);
}

// The cut moves back to the last character start that fits in max bytes. For "a€x" with max 3 the
// result is "a", because the euro sign occupies bytes 2 to 4.
TEST(Utf8Test, PrefixEndsOnACharacterBoundary) {
  const std::string euro = "\xE2\x82\xAC";
  static const struct {
    std::string text;
    std::size_t max;
    std::string expected;
  } kCases[] = {
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"ab\xC3\xA4", 3, "ab"},  // "ä" would be cut in two
      {"ab\xC3\xA4", 4, "ab\xC3\xA4"},
      {"a" + euro + "x", 3, "a"},
      {"a" + euro + "x", 4, "a" + euro},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},
      {"", 0, ""},
      {"abc", 0, ""},
      // Not UTF-8: at most 3 bytes go back, the rest is cut as bytes.
      {"\x80\x80\x80\x80\x80\x80", 5, "\x80\x80"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utf8Prefix(c.text, c.max), c.expected);
  }
}

}  // namespace
}  // namespace stempeluhr
