// The holidays file: its lines read, every kind of bad line refused with
// the file and the line, and the example of deploy/ checked against the
// calendar (Easter by Gauss's rule, each fixed day).
#include "hours/holidays.h"

#include <gtest/gtest.h>

#include <string>

#include "hours/calendar_month.h"
#include "shell/file_text.h"

namespace stempeluhr {
namespace {

DateTime Day(int year, int month, int day) { return {year, month, day, 0, 0, 0}; }

// Returns the message of the AppError that ParseHolidays throws, read under a fixed path so each
// expected message can name it. "(no error)" turns a text that parses into a plain mismatch, while
// other exception types pass through.
std::string ErrorOf(const std::string& text) {
  try {
    ParseHolidays(text, "/etc/stempeluhr/holidays.conf");
  } catch (const AppError& error) {
    return error.what();
  }
  return "(no error)";
}

// The text mixes a comment, a blank line, a CRLF end, leading blanks, a tab separator, trailing
// blanks and a last line without a newline. Only the three dated lines count, and names come back
// trimmed. NameOn at 13:05 still finds Neujahr, so the time of day plays no part in the lookup.
TEST(Holidays, ReadsLinesCommentsAndBlanks) {
  const Holidays holidays = ParseHolidays(
      "# Feiertage\n\n2026-01-01 Neujahr\r\n  2026-12-25\t1. Weihnachtstag  \n2027-01-01 Neujahr",
      "h.conf");
  EXPECT_EQ(holidays.size(), 3u);
  ASSERT_NE(holidays.NameOn(Day(2026, 12, 25)), nullptr);
  EXPECT_EQ(*holidays.NameOn(Day(2026, 12, 25)), "1. Weihnachtstag");
  EXPECT_EQ(*holidays.NameOn({2026, 1, 1, 13, 5, 0}), "Neujahr");
  EXPECT_EQ(holidays.NameOn(Day(2026, 12, 24)), nullptr);
  EXPECT_TRUE(ParseHolidays("", "h.conf").empty());
}

// Line numbers count blank and comment lines too, as the third and the duplicate case show. Each
// message follows the quoted path of the file.
TEST(Holidays, RefusesBadLines) {
  const struct {
    const char* text;
    const char* message;
  } kCases[] = {
      {"2026-01-01", "line 1: the holiday's name is missing"},
      {"2026-01-01 Neujahr\n\n2026-1-6 Heilige Drei Könige",
       "line 3: expected \"YYYY-MM-DD name\""},
      {"2026-01-01Neujahr", "line 1: expected \"YYYY-MM-DD name\""},
      {"01.01.2026 Neujahr", "line 1: expected \"YYYY-MM-DD name\""},
      {"Neujahr 2026-01-01", "line 1: expected \"YYYY-MM-DD name\""},
      {"2026-02-29 Schalttag", "line 1: 2026-02-29 is no day of the calendar"},
      {"2026-13-01 x", "line 1: 2026-13-01 is no day of the calendar"},
      {"# a\n2026-01-01 Neujahr\n2026-01-01 Neujahr",
       "line 3: 2026-01-01 is listed already in line 2"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ErrorOf(c.text),
              std::string("Holidays file \"/etc/stempeluhr/holidays.conf\", ") + c.message)
        << c.text;
  }
}

// Easter Sunday of `year` (Gregorian), by Gauss's rule as amended.
DateTime Easter(int year) {
  const int a = year % 19, b = year / 100, c = year % 100, d = b / 4, e = b % 4;
  const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
  return Day(year, month, day);
}

// Steps forward one day at a time and moves to the first of the next month once the day passes
// DaysInMonth. NextMonth carries December over into January of the next year. A count of zero or
// less returns the day unchanged.
DateTime DaysAfter(DateTime day, int days) {
  for (; days > 0; --days) {
    if (++day.day > DaysInMonth({day.year, day.month})) {
      day.day = 1;
      const CalendarMonth next = NextMonth({day.year, day.month});
      day.year = next.year;
      day.month = next.month;
    }
  }
  return day;
}

TEST(Holidays, ExampleOfNorthRhineWestphalia) {
  std::string text;
  ASSERT_EQ(ReadFileText(STEMPELUHR_SOURCE_DIR "/deploy/holidays-nw.conf", text), FileRead::kDone);
  const Holidays holidays = ParseHolidays(text, "holidays-nw.conf");
  // Eleven days are checked for each of two years below. So 22 entries, all of them found, leave
  // no room for another day in the file.
  EXPECT_EQ(holidays.size(), 22u);
  // Gauss's rule is pinned to known dates first. For 2026, a=12, h=12 and l=2 give month
  // (12+2+114)/31=4 and day 128%31+1=5.
  EXPECT_EQ(Easter(2026), Day(2026, 4, 5));
  EXPECT_EQ(Easter(2027), Day(2027, 3, 28));
  for (const int year : {2026, 2027}) {
    const DateTime easter = Easter(year);
    // DaysAfter only counts forward, so Karfreitag is reached from the first of Easter's month: in
    // 2026, April 1 plus 5-1-2=2 days is April 3. Days 39, 50 and 60 after Easter give the other
    // movable days.
    const struct {
      DateTime day;
      const char* name;
    } kDays[] = {
        {Day(year, 1, 1), "Neujahr"},
        {DaysAfter(Day(year, easter.month, 1), easter.day - 1 - 2), "Karfreitag"},
        {DaysAfter(easter, 1), "Ostermontag"},
        {Day(year, 5, 1), "Tag der Arbeit"},
        {DaysAfter(easter, 39), "Christi Himmelfahrt"},
        {DaysAfter(easter, 50), "Pfingstmontag"},
        {DaysAfter(easter, 60), "Fronleichnam"},
        {Day(year, 10, 3), "Tag der Deutschen Einheit"},
        {Day(year, 11, 1), "Allerheiligen"},
        {Day(year, 12, 25), "1. Weihnachtstag"},
        {Day(year, 12, 26), "2. Weihnachtstag"},
    };
    for (const auto& holiday : kDays) {
      const std::string* name = holidays.NameOn(holiday.day);
      // Presence and name are checked in one expectation, so a missing day fails without
      // dereferencing a null pointer.
      EXPECT_TRUE(name != nullptr && *name == holiday.name)
          << holiday.name << " " << year << "-" << holiday.day.month << "-" << holiday.day.day;
    }
  }
}

}  // namespace
}  // namespace stempeluhr
