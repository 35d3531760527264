/*
 * Calendar arithmetic for the hours pages: month names, weekdays, month parameters of the form
 * YYYY-MM and month bounds, all computed from the numbers alone. Weekdays come from a day count
 * from 1970-01-01 and not from the C library. Month bounds are half-open, from the first of the
 * month to the first of the next.
 */
#include "hours/calendar_month.h"

#include <cstdint>
#include <cstdio>

#include "shell/ascii.h"

namespace stempeluhr {
namespace {

constexpr const char* kMonthNames[] = {"Januar",    "Februar", "März",     "April",
                                       "Mai",       "Juni",    "Juli",     "August",
                                       "September", "Oktober", "November", "Dezember"};

constexpr const char* kWeekdays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};

// Days from 1970-01-01 in the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil), so that no zone or C library can shift a date.
std::int64_t DayNumber(int year, int month, int day) {
  // January and February count as the end of the previous year, so a leap day falls last in the
  // shifted year.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // Days since 1 March: March 1 gives 0, and February 1 gives (153 * 11 + 2) / 5 = 337.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

int DaysInMonth(const CalendarMonth& month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = month.year;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month.month == 2 && leap ? 29 : kDays[month.month - 1];
}

int Weekday(const DateTime& day) {
  // 1970-01-01 was a Thursday.
  const std::int64_t days = DayNumber(day.year, day.month, day.day);
  // 1970-01-01 gives 0, and (0 + 3) % 7 + 1 = 4, with Monday as 1 and Sunday as 7. The second
  // modulo keeps days before 1970 in range.
  return static_cast<int>(((days + 3) % 7 + 7) % 7) + 1;
}

// Expects 1 to 7, as Weekday() returns.
const char* WeekdayAbbreviation(int weekday) { return kWeekdays[weekday - 1]; }

std::optional<CalendarMonth> ParseCalendarMonth(std::string_view text) {
  CalendarMonth result{};
  // Accepts exactly four digits, a hyphen and two digits, then requires the year to lie in
  // kFirstYear to kLastYear and the month in 1 to 12.
  if (text.size() != 7 || !ReadDigits(text, 0, 4, result.year) || text[4] != '-' ||
      !ReadDigits(text, 5, 2, result.month)) {
    return std::nullopt;
  }
  if (result.year < kFirstYear || result.year > kLastYear || result.month < 1 || result.month > 12)
    return std::nullopt;
  return result;
}

std::string MonthParameter(const CalendarMonth& month) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", month.year, month.month);
  return text;
}

const char* MonthName(int month) { return kMonthNames[month - 1]; }

std::string MonthTitle(const CalendarMonth& month) {
  return std::string(MonthName(month.month)) + " " + std::to_string(month.year);
}

CalendarMonth MonthOf(const DateTime& value) { return {value.year, value.month}; }

CalendarMonth PreviousMonth(const CalendarMonth& month) {
  return month.month == 1 ? CalendarMonth{month.year - 1, 12}
                          : CalendarMonth{month.year, month.month - 1};
}

CalendarMonth NextMonth(const CalendarMonth& month) {
  return month.month == 12 ? CalendarMonth{month.year + 1, 1}
                           : CalendarMonth{month.year, month.month + 1};
}

DateTime MonthStart(const CalendarMonth& month) { return {month.year, month.month, 1, 0, 0, 0}; }

// The end is the next month's first midnight, exclusive; December rolls into January of the next
// year.
DateTime MonthEnd(const CalendarMonth& month) { return MonthStart(NextMonth(month)); }

}  // namespace stempeluhr
