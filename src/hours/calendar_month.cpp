#include "hours/calendar_month.h"

#include <cstdio>

#include "shell/ascii.h"

namespace stempeluhr {
namespace {

constexpr const char* kMonthNames[] = {"Januar",    "Februar", "März",     "April",
                                       "Mai",       "Juni",    "Juli",     "August",
                                       "September", "Oktober", "November", "Dezember"};

}  // namespace

std::optional<CalendarMonth> ParseCalendarMonth(std::string_view text) {
  CalendarMonth result{};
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

DateTime MonthEnd(const CalendarMonth& month) { return MonthStart(NextMonth(month)); }

}  // namespace stempeluhr
