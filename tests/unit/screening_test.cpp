/*
 * Table tests of the text screening helpers and of client address selection: ReplaceAll,
 * SecuredStr, WithoutScreenedCharacters, Trimmed, and ClientAddress reading the CGI variables of a
 * Request. SecuredStr strips quotes and semicolons and returns an empty text when a listed word
 * stands alone. Each test runs a static case table through one function, with SCOPED_TRACE naming
 * the input so a failing row can be found.
 */
#include "security/screening.h"

#include <gtest/gtest.h>

#include <string>

#include "security/client_address.h"
#include "shell/request.h"

namespace stempeluhr {
namespace {

using namespace std::string_literals;

// Each row gives the text, the searched part and the replacement; an empty searched part leaves
// the text unchanged.
TEST(ReplaceAllTest, Table) {
  static const struct {
    const char* s1;
    const char* s2;
    const char* s3;
    const char* expected;
  } kCases[] = {
      {"it's", "'", "", "its"},
      {"aaa", "aa", "b", "ba"},      // left to right, without overlap
      {"abab", "ab", "abab", "abababab"},  // the inserted text is not searched again
      {"Abc abc", "abc", "x", "Abc x"},  // exact letter case
      {"abc", "", "x", "abc"},
      {"", "a", "b", ""},
      {"xyz", "q", "b", "xyz"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.s1) + " / " + c.s2 + " / " + c.s3);
    EXPECT_EQ(ReplaceAll(c.s1, c.s2, c.s3), c.expected);
  }
}

// SecuredStr removes single quotes, double quotes and semicolons; when a listed word then stands
// alone, the whole result is empty, not just the word, as with "a' OR '1".
TEST(SecuredStrTest, Table) {
  static const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {"it's", "its"},
      {"a\"b;c", "abc"},
      {"Wa;nder", "Wander"},
      {"x;and", ""},  // the search still sees the semicolon as a bound
      {"x;and;", ""},
      {"Dr;op", "Drop"},  // but the removed semicolon joins no word
      {"L'IKE", ""},      // the quotes go before the search
      {"a' OR '1", ""},
      {"", ""},
      {"'\";'\"", ""},
      {"Müller \xC3\x84nd", "Müller \xC3\x84nd"},  // non-ASCII bytes never match
      {"\xC3\x84nd", "\xC3\x84nd"},                // and a letter of them continues a word
      {"user@example.org", "user@example.org"},
      {"Pass w0rd!", "Pass w0rd!"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SecuredStr(c.text), c.expected);
  }
}

// The six words count only as whole words: bounded by the text's ends or a
// character that is not a letter or digit. Inside a name they are letters.
TEST(SecuredStrTest, NamesFromThePhoneBookPass) {
  // Every entry holds a listed word only inside a longer run of letters and digits, so each must
  // come back unchanged.
  static const char* const kNames[] = {
      "Sandra",
      "Alexander",
      "Andreas",
      "Roland",
      "Ferdinand",
      "Andrea Brandt",
      "Landmann",
      "Wandel",
      "Strand",
      "Brandenburger",
      "Sandmann",
      "Anderl",
      "Randolf",
      "Droppelmann",
      "Melike Yilmaz",
      "Hand-in-Hand",
      "Grandke",
      "Tor 1",
      "Rolandstr. 12",
      "Standard",
      "landkarte",
      "Dropdown",
      "unlike",
      "Wander",
      "Tor1",
      "where1",
      "anders-1",
      "paul@brandt-gmbh.de",
      "andreas.kandler@example.de",
  };
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SecuredStr(name), name);
  }
}

// Matching ignores letter case, and a tab, newline, hyphen, parenthesis, percent sign or the
// text's ends all bound a word.
TEST(SecuredStrTest, SqlLookingTextsAreRefused) {
  static const char* const kTexts[] = {
      "x' OR 1=1 --",
      "x' or 1=1 --",
      "drop table",
      "DROP TABLE user",
      "a like b",
      "name LIKE '%'",
      "1 AND 1",
      "a and b",
      "and",
      "AND",
      "x AND",
      "(and)",
      "x where 1=1",
      "wHeRe 1",
      "';drop table user;--",
      "1=1 or 1",
      "-- OR 1",
      "Hans-And",
      "like",
      "Anders AND Co",
      "x\tand\ty",
      "drop\n",
      "%AND%",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SecuredStr(text), "");
  }
}

// This is only the character removal of SecuredStr, without refusing any word.
TEST(WithoutScreenedCharactersTest, RemovesQuotesAndSemicolonsOnly) {
  EXPECT_EQ(WithoutScreenedCharacters("Kaffee;2026"), "Kaffee2026");
  EXPECT_EQ(WithoutScreenedCharacters("O'Brien \"x\""), "OBrien x");
  EXPECT_EQ(WithoutScreenedCharacters("drop table"), "drop table");  // no word check
  EXPECT_EQ(WithoutScreenedCharacters("';\""), "");
}

// ClientAddress takes the first non-empty of X_FORWARDED_FOR, CLIENT_IP and REMOTE_ADDR,
// unchanged, and cuts it to 255 bytes without splitting a UTF-8 character: 254 ones and a 2-byte
// letter make 256 bytes, so the letter is dropped and 254 remain, while 253 threes and the letter
// make 255 and keep it.
TEST(ClientAddressTest, FirstNonEmptyOfThreeVariables) {
  static const struct {
    const char* what;
    CgiVariables variables;
    std::string expected;
  } kCases[] = {
      {"list kept as it is",
       {{"X_FORWARDED_FOR", "10.0.0.1, 10.0.0.2"}, {"REMOTE_ADDR", "10.0.0.3"}},
       "10.0.0.1, 10.0.0.2"},
      {"only REMOTE_ADDR", {{"REMOTE_ADDR", "10.0.0.3"}}, "10.0.0.3"},
      {"none", {}, ""},
      {"CLIENT_IP before REMOTE_ADDR",
       {{"CLIENT_IP", "10.0.0.2"}, {"REMOTE_ADDR", "10.0.0.3"}},
       "10.0.0.2"},
      {"empty counts as unset",
       {{"X_FORWARDED_FOR", ""}, {"CLIENT_IP", ""}, {"REMOTE_ADDR", "10.0.0.3"}},
       "10.0.0.3"},
      {"no HTTP_ prefix",
       {{"HTTP_X_FORWARDED_FOR", "10.0.0.9"}, {"REMOTE_ADDR", "10.0.0.3"}},
       "10.0.0.3"},
      {"blanks not trimmed", {{"X_FORWARDED_FOR", " 10.0.0.1 "}}, " 10.0.0.1 "},
      {"cut to 255 bytes", {{"X_FORWARDED_FOR", std::string(300, '1')}}, std::string(255, '1')},
      {"REMOTE_ADDR cut too", {{"REMOTE_ADDR", std::string(256, '3')}}, std::string(255, '3')},
      {"255 bytes kept", {{"CLIENT_IP", std::string(255, '2')}}, std::string(255, '2')},
      {"cut before a character that does not fit",
       {{"X_FORWARDED_FOR", std::string(254, '1') + "\xC3\xA4"}},
       std::string(254, '1')},
      {"a character that fits stays",
       {{"REMOTE_ADDR", std::string(253, '3') + "\xC3\xA4x"}},
       std::string(253, '3') + "\xC3\xA4"},
      {"cut inside a 4-byte character",
       {{"CLIENT_IP", std::string(253, '2') + "\xF0\x9F\x98\x80"}},
       std::string(253, '2')},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Request request;
    request.variables = c.variables;
    EXPECT_EQ(ClientAddress(request), c.expected);
  }
}

// Trimmed removes bytes 0 to 32 from both ends only; the s literal suffix lets the third case hold
// NUL bytes, where a plain char pointer would end.
TEST(TrimmedTest, Table) {
  static const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {"  name  ", "name"},
      {"\t\r\n name\x01\x1F ", "name"},
      {"\0name\0"s, "name"},
      {"a b\tc", "a b\tc"},  // nothing inside changes
      {"\x7F" "a" "\x7F", "\x7F" "a" "\x7F"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // only bytes 0..32
      {"", ""},
      {" \t ", ""},
      {"!", "!"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Trimmed(c.text), c.expected);
  }
}

}  // namespace
}  // namespace stempeluhr
