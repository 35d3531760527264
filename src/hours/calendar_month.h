// A calendar month of the local wall clock, as the "Meine Stunden" page, the
// mailed hours list and the payroll export choose them: parsed from and
// written as "YYYY-MM", named in German, and its bounds as stored DATETIME
// values (first day 00:00 inclusive, first day of the next month exclusive),
// so that a selection reads only the month's rows. Pure values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/date_time.h"

namespace stempeluhr {

struct CalendarMonth {
  int year = 0;
  int month = 0;  // 1..12
  friend bool operator==(const CalendarMonth&, const CalendarMonth&) = default;
  // Earlier months first, so that months can key a map.
  friend auto operator<=>(const CalendarMonth&, const CalendarMonth&) = default;
};

// The years a DATETIME column can hold, less the last, so that the end of
// every month is a DATETIME too; a month outside them is no month.
inline constexpr int kFirstYear = 1000;
inline constexpr int kLastYear = 9998;

// Exactly "YYYY-MM" (four digits, "-", two digits, month 01..12, year from
// kFirstYear to kLastYear); anything else, with spaces or signs, is nullopt.
std::optional<CalendarMonth> ParseCalendarMonth(std::string_view text);

// "2026-11", the form ParseCalendarMonth() reads.
std::string MonthParameter(const CalendarMonth& month);
// "November 2026".
std::string MonthTitle(const CalendarMonth& month);
// The German name alone ("März").
const char* MonthName(int month);

CalendarMonth MonthOf(const DateTime& value);
CalendarMonth PreviousMonth(const CalendarMonth& month);
CalendarMonth NextMonth(const CalendarMonth& month);

// 28 to 31.
int DaysInMonth(const CalendarMonth& month);

// The day of the week of a date: 1 Monday ... 7 Sunday (ISO 8601).
int Weekday(const DateTime& day);
// "Mo" ... "So".
const char* WeekdayAbbreviation(int weekday);

// First day of the month, 00:00:00.
DateTime MonthStart(const CalendarMonth& month);
// First day of the next month, 00:00:00: the exclusive end of the month.
DateTime MonthEnd(const CalendarMonth& month);

}  // namespace stempeluhr
