/*
 * Tests the 14-character session identifier: a 2-digit state code, the user number padded to 6
 * digits, and the minute of the month. CodeSessionID builds it, and DecodeSessionID reads it back
 * with an age; the helpers AddLeadingZeroes, StrToInt and MinuteOfMonth are tested too. A fixed
 * clock makes every minute value predictable.
 */
#include "security/session_id.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "shell/app_error.h"
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

// A clock standing still at `mday` `hour`:`min` (seconds must not count).
Clock FixedClock(int mday, int hour, int min) {
  // tm_year counts from 1900 and tm_mon from 0, so the clock stands in March 2014; tm_sec is 59 to
  // show that seconds are dropped.
  return [=] {
    std::tm t{};
    t.tm_year = 114;
    t.tm_mon = 2;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = 59;
    return t;
  };
}

using testing::AppErrorMessage;

// The value is day times 1440 plus hour times 60 plus minute, with the day not reduced by one: day
// 14 at 9:05 gives 20160 + 540 + 5 = 20705, so values range from 1440 to 46079.
TEST(MinuteOfMonthTest, MinuteOfTheMonth) {
  EXPECT_EQ(MinuteOfMonth(FixedClock(14, 9, 5)), 20705);
  EXPECT_EQ(MinuteOfMonth(FixedClock(1, 0, 0)), 1440);
  EXPECT_EQ(MinuteOfMonth(FixedClock(31, 23, 59)), 46079);
  const int now = MinuteOfMonth(LocalClock());
  EXPECT_GE(now, 1440);
  EXPECT_LE(now, 46079);
}

// The sign is written before the zeros and does not count toward the length; a number longer than
// the length is kept whole, and the smallest int64 is written out in full.
TEST(AddLeadingZeroesTest, Table) {
  static const struct {
    std::int64_t number;
    int length;
    const char* expected;
  } kCases[] = {
      {42, 6, "000042"},
      {0, 6, "000000"},
      {999999, 6, "999999"},
      {1234567, 6, "1234567"},
      {-5, 6, "-000005"},
      {-1234567, 6, "-1234567"},
      {7, 0, "7"},
      {std::numeric_limits<std::int64_t>::min(), 6, "-9223372036854775808"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(AddLeadingZeroes(c.number, c.length), c.expected);
  }
}

// Leading spaces and tabs and one plus or minus sign are accepted, with any number of leading
// zeros.
TEST(StrToIntTest, AcceptsSignedDecimalWithLeadingBlanks) {
  static const struct {
    const char* text;
    std::int64_t expected;
  } kCases[] = {
      {"0", 0},
      {"42", 42},
      {"000042", 42},
      {"-42", -42},
      {"+42", 42},
      {"-00042", -42},
      {"  7", 7},
      {"\t \t-7", -7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648LL},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToInt(c.text), c.expected);
  }
}

// Trailing blanks, a leading newline, other bases, fractions and values outside the 32-bit signed
// range all fail, each message quoting the text.
TEST(StrToIntTest, RefusesEverythingElseWithTheTextInTheMessage) {
  static const char* const kCases[] = {
      "",     " ",    "+",    "-",          "12 ",         "1a",          "a1",
      "0x10", "--1",  "+-1",  "- 1",        "\n1",         "1.0",         "1e3",
      "2147483648",   "-2147483649",        "99999999999999999999999999",
  };
  for (const char* text : kCases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(AppErrorMessage([&] { StrToInt(text); }),
              "\"" + std::string(text) + "\" is an invalid integer");
  }
}

// Z, K and G are coded as 38, 10 and 12; any other state text, lowercase or longer ones included,
// gets 42. For G, user 42 on day 14 at 9:05 gives 12, 000042 and 020705.
TEST(CodeSessionIDTest, Table) {
  static const struct {
    const char* last_in;
    const char* id_user;
    int mday, hour, min;
    const char* expected;
  } kCases[] = {
      {"G", "42", 14, 9, 5, "12000042020705"},
      {"Z", "7", 1, 0, 0, "38000007001440"},
      {"K", "999999", 31, 23, 59, "10999999046079"},
      {"X", "1", 2, 3, 4, "42000001003064"},
      {"", "1", 2, 3, 4, "42000001003064"},
      {"g", "1", 2, 3, 4, "42000001003064"},  // letters compare case-sensitively
      {"GK", "1", 2, 3, 4, "42000001003064"},
      {"G", "0", 14, 9, 5, "12000000020705"},
      {"G", " +42", 14, 9, 5, "12000042020705"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.last_in) + "/" + c.id_user);
    EXPECT_EQ(CodeSessionID(c.last_in, c.id_user, FixedClock(c.mday, c.hour, c.min)), c.expected);
  }
}

// 999999 is the largest user number the six-digit field takes; text that is no integer fails with
// the StrToInt message.
TEST(CodeSessionIDTest, RefusesUserNumbersOutsideTheSixDigitField) {
  const Clock clock = FixedClock(14, 9, 5);
  EXPECT_EQ(CodeSessionID("G", "999999", clock), "12999999020705");
  EXPECT_EQ(AppErrorMessage([&] { CodeSessionID("G", "1000000", clock); }),
            "User number 1000000 does not fit into a session identifier");
  EXPECT_EQ(AppErrorMessage([&] { CodeSessionID("G", "-1", clock); }),
            "User number -1 does not fit into a session identifier");
  EXPECT_EQ(AppErrorMessage([&] { CodeSessionID("G", "4x", clock); }),
            "\"4x\" is an invalid integer");
  EXPECT_EQ(AppErrorMessage([&] { CodeSessionID("G", "", clock); }), "\"\" is an invalid integer");
}

// Age is the current minute of the month minus the identifier's: on day 14 at 9:07 it is 20707
// minus 20705, which is 2. Codes 42 and 99 both decode to state A.
TEST(DecodeSessionIDTest, Table) {
  static const struct {
    const char* sessn;
    int mday, hour, min;
    const char* letter;
    const char* user;
    std::int32_t age;
  } kCases[] = {
      {"12000042020705", 14, 9, 7, "G", "42", 2},
      {"38000007001440", 1, 0, 0, "Z", "7", 0},
      {"10999999046079", 31, 23, 59, "K", "999999", 0},
      {"42000001003064", 2, 3, 4, "A", "1", 0},
      {"99000001003064", 2, 3, 4, "A", "1", 0},
      {"12000000020705", 14, 9, 5, "G", "0", 0},
      // Change of month: no correction, the raw difference comes back.
      {"12000001046078", 1, 0, 1, "G", "1", -44637},
      {"12000001022200", 15, 10, 5, "G", "1", 5},
      // Everything after the 14th character is ignored.
      {"12000042020705999999", 14, 9, 7, "G", "42", 2},
      {"12000042020705a signature", 14, 9, 7, "G", "42", 2},
      // Short fields are read as far as they go.
      {"1200004202070", 14, 9, 7, "G", "42", 20707 - 2070},
      {"12-00042020705", 14, 9, 7, "G", "-42", 2},
      // A field may start with blanks, as the integer conversion allows.
      {"12    42 20705", 14, 9, 7, "G", "42", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sessn);
    const DecodedSessionID decoded = DecodeSessionID(c.sessn, FixedClock(c.mday, c.hour, c.min));
    EXPECT_EQ(decoded.age, c.age);
    EXPECT_EQ(decoded.state, c.letter);
    EXPECT_EQ(decoded.user, c.user);
  }
}

// X and the empty state both come back as A, since both are coded as 42.
TEST(DecodeSessionIDTest, RoundTripOfEveryStateLetter) {
  static const struct {
    const char* given;
    const char* decoded;
  } kCases[] = {{"Z", "Z"}, {"K", "K"}, {"G", "G"}, {"X", "A"}, {"", "A"}};
  const Clock clock = FixedClock(9, 12, 30);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.given);
    const DecodedSessionID decoded = DecodeSessionID(CodeSessionID(c.given, "123", clock), clock);
    EXPECT_EQ(decoded.age, 0);
    EXPECT_EQ(decoded.state, c.decoded);
    EXPECT_EQ(decoded.user, "123");
  }
}

// 46080 is 32 times 1440, one more than the largest minute of the month, and the state and user
// come back empty.
TEST(DecodeSessionIDTest, EmptyIdentifierIsOlderThanAnyLimit) {
  const DecodedSessionID decoded = DecodeSessionID("", FixedClock(31, 23, 59));
  EXPECT_EQ(decoded.age, 46080);
  EXPECT_EQ(decoded.state, "");
  EXPECT_EQ(decoded.user, "");
}

// The message quotes the field that failed to convert: in "12000042" the user field reads 000042
// and the minute field is empty.
TEST(DecodeSessionIDTest, FieldThatIsNoNumberFails) {
  static const struct {
    const char* sessn;
    const char* message;
  } kCases[] = {
      {"12000042", "\"\" is an invalid integer"},
      {"1200004202070x", "\"02070x\" is an invalid integer"},
      {"38abc042020705", "\"abc042\" is an invalid integer"},
      {"12", "\"\" is an invalid integer"},
      {"1", "\"\" is an invalid integer"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sessn);
    EXPECT_EQ(AppErrorMessage([&] { DecodeSessionID(c.sessn, FixedClock(1, 0, 0)); }), c.message);
  }
}

}  // namespace
}  // namespace stempeluhr
