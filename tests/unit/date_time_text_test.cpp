/*
 * Checks the date-time text helpers against tables. DateTimeText gives the short day-month-year
 * display, ParseDateTime reads the database server's text, and DateTimeDigits gives the
 * fourteen-digit form. Each table loop wraps its check in SCOPED_TRACE so a failing row names its
 * text. The last test compares the three hand-written formatters with the printf formats, over
 * values no parser would produce.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "store/date_time.h"

namespace stempeluhr {
namespace {

TEST(DateTimeTextTest, Cases) {
  // Day and month are unpadded and the year is its last two digits, so 2009 gives "09" and 1899
  // gives "99". The time part is left off when hour, minute and second are all zero.
  static const struct {
    std::optional<DateTime> value;
    const char* text;
  } kCases[] = {
      {DateTime{2014, 3, 5, 9, 7, 3}, "5-3-14 09:07:03"},
      {DateTime{2014, 12, 31, 23, 59, 59}, "31-12-14 23:59:59"},
      {DateTime{2009, 1, 1, 12, 0, 0}, "1-1-09 12:00:00"},     // year with leading zero
      {DateTime{2000, 10, 10, 0, 0, 1}, "10-10-00 00:00:01"},  // one second past midnight
      {DateTime{2000, 10, 10, 0, 1, 0}, "10-10-00 00:01:00"},
      {DateTime{2014, 3, 5, 0, 0, 0}, "5-3-14"},  // midnight: the date alone
      {DateTime{1899, 12, 30, 0, 0, 0}, "30-12-99"},
      {std::nullopt, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DateTimeText(c.value), c.text);
  }
}

TEST(ParseDateTimeTest, ReadsTheServersText) {
  // Only the exact "YYYY-MM-DD HH:MM:SS" form yields a value, with or without a fraction, or a
  // bare date read as midnight. Unpadded fields, a "T" separator, trailing text, hour 24, month 0
  // and the all-zero date give nothing.
  static const struct {
    const char* text;
    std::optional<DateTime> value;
  } kCases[] = {
      {"2014-03-05 09:07:03", DateTime{2014, 3, 5, 9, 7, 3}},
      {"2014-03-05 09:07:03.250000", DateTime{2014, 3, 5, 9, 7, 3}},  // fractions dropped
      {"2014-03-05", DateTime{2014, 3, 5, 0, 0, 0}},                  // DATE column
      {"0000-00-00 00:00:00", std::nullopt},                          // the zero date
      {"2014-00-05 09:07:03", std::nullopt},
      {"", std::nullopt},
      {"2014-03-05 09:07", std::nullopt},
      {"2014-03-05T09:07:03", std::nullopt},
      {"2014-03-05 09:07:03x", std::nullopt},
      {"2014-3-5 9:07:03", std::nullopt},
      {"2014-03-05 24:00:00", std::nullopt},
      {"12", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDateTime(c.text), c.value);
  }
}

// The form in which a session identifier carries the user row's LastTime.
TEST(DateTimeDigitsTest, FourteenDigits) {
  EXPECT_EQ(DateTimeDigits(DateTime{2014, 3, 5, 9, 7, 3}), "20140305090703");
  EXPECT_EQ(DateTimeDigits(DateTime{1, 1, 1, 0, 0, 0}), "00010101000000");
  EXPECT_EQ(DateTimeDigits(DateTime{9999, 12, 31, 23, 59, 59}), "99991231235959");
  EXPECT_EQ(DateTimeDigits(std::nullopt), "00000000000000");
}

// The three texts are formatted by hand; they must stay what printf's
// formats made of them, also for values no parsed row holds.
TEST(DateTimeTextTest, SameAsPrintfFormats) {
  // Includes negative fields, a five-digit year and the int extremes, so the comparison also
  // covers signs and widths past the formats' minimum.
  static const DateTime kValues[] = {
      {2026, 12, 17, 8, 5, 0}, {1, 1, 1, 0, 0, 1},      {12345, 10, 10, 10, 10, 10},
      {-7, -1, 0, -12, 100, 7}, {0, 0, 0, 0, 0, 0},     {2147483647, 1, 1, 1, 1, -2147483647 - 1},
  };
  for (const DateTime& v : kValues) {
    // 160 bytes hold six int texts of up to 11 characters each, plus the separators.
    char expected[160];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month,
                  v.day, v.hour, v.minute, v.second);
    EXPECT_EQ(SqlDateTime(v), expected);
    std::snprintf(expected, sizeof expected, "%04d%02d%02d%02d%02d%02d", v.year, v.month, v.day,
                  v.hour, v.minute, v.second);
    EXPECT_EQ(DateTimeDigits(v), expected);
    // snprintf returns the count it wrote, so the time is appended right after the date. For year
    // -7, -7 % 100 stays -7 in C++, and the expected text keeps the sign.
    int length = std::snprintf(expected, sizeof expected, "%d-%d-%02d", v.day, v.month,
                               v.year % 100);
    if (v.hour != 0 || v.minute != 0 || v.second != 0) {
      std::snprintf(expected + length, sizeof expected - length, " %02d:%02d:%02d", v.hour,
                    v.minute, v.second);
    }
    EXPECT_EQ(DateTimeText(v), expected);
  }
}

}  // namespace
}  // namespace stempeluhr
