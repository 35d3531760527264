/*
 * Converts the stored wall-clock values to calendar time with mktime and back with localtime_r,
 * and formats dates, clock times and minute totals as German text. ElapsedSeconds is the
 * difference of two mktime results.
 */
#include "local_time.h"

#include <cstdio>

namespace stempeluhr {
namespace {

// mktime decides summer or winter time itself (tm_isdst = -1): the stored
// values carry no zone, only the wall clock.
std::time_t ToTime(const DateTime& value) {
  std::tm tm{};
  tm.tm_year = value.year - 1900;
  tm.tm_mon = value.month - 1;
  tm.tm_mday = value.day;
  tm.tm_hour = value.hour;
  tm.tm_min = value.minute;
  tm.tm_sec = value.second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::int64_t ElapsedSeconds(const DateTime& from, const DateTime& to) {
  return static_cast<std::int64_t>(ToTime(to)) - static_cast<std::int64_t>(ToTime(from));
}

DateTime LocalDateTime(std::time_t when) {
  std::tm tm{};
  // localtime_r reads the process's zone rules, the same rules mktime uses in ToTime.
  localtime_r(&when, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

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
  // The sign is taken off first, so division and remainder work on the magnitude: -65 minutes
  // gives "-01:05".
  const char* sign = minutes < 0 ? "-" : "";
  if (minutes < 0) minutes = -minutes;
  std::string text = sign;
  // Hours below 10 get a leading zero; larger hours keep all their digits: 7385 minutes gives
  // "123:05".
  if (minutes / 60 < 10) text += '0';
  return text + std::to_string(minutes / 60) + ":" + TwoDigits(static_cast<int>(minutes % 60));
}

std::string DecimalHours(std::int64_t minutes) {
  const char* sign = minutes < 0 ? "-" : "";
  if (minutes < 0) minutes = -minutes;
  // Hundredths of an hour, rounded half up: 20 minutes -> 0,33, 50 -> 0,83.
  const std::int64_t hundredths = (minutes * 100 + 30) / 60;
  // For example, 510 minutes gives (51000 + 30) / 60 = 850, which is "8,50"; -90 minutes gives 150
  // hundredths, which is "-1,50".
  return std::string(sign) + std::to_string(hundredths / 100) + "," +
         TwoDigits(static_cast<int>(hundredths % 100));
}

}  // namespace stempeluhr
