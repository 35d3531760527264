/*
 * Formats DateTime fields and minute counts as German text with zero-padded fields. Signs are
 * split off before formatting, so padding and rounding apply to the magnitude.
 */
#include "hours/time_text.h"

#include <cstdio>

namespace stempeluhr {
namespace {

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

bool SameDay(const DateTime& a, const DateTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::string GermanDate(const DateTime& value) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", value.day, value.month, value.year);
  return text;
}

std::string ClockTime(const DateTime& value) {
  return TwoDigits(value.hour) + ":" + TwoDigits(value.minute);
}

std::string HoursMinutes(std::int64_t minutes) {
  const char* sign = minutes < 0 ? "-" : "";
  if (minutes < 0) minutes = -minutes;
  std::string text = sign;
  // Only hours below ten get a leading zero: 605 gives "10:05" and -75 gives "-01:15".
  if (minutes / 60 < 10) text += '0';
  return text + std::to_string(minutes / 60) + ":" + TwoDigits(static_cast<int>(minutes % 60));
}

std::string DecimalHours(std::int64_t minutes) {
  // Hundredths of an hour, rounded half up (away from zero): 20 minutes ->
  // 0,33, 50 -> 0,83.
  const std::int64_t magnitude = ((minutes < 0 ? -minutes : minutes) * 100 + 30) / 60;
  // The sign is put back after rounding, so -150 minutes gives "-2,50" just as 150 gives "2,50".
  return HundredthsText(minutes < 0 ? -magnitude : magnitude);
}

std::string HundredthsText(std::int64_t hundredths) {
  const char* sign = hundredths < 0 ? "-" : "";
  if (hundredths < 0) hundredths = -hundredths;
  // The remainder is padded to two digits, so 805 gives "8,05".
  return std::string(sign) + std::to_string(hundredths / 100) + "," +
         TwoDigits(static_cast<int>(hundredths % 100));
}

}  // namespace stempeluhr
