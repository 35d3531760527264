/*
 * Converts between stored wall-clock DateTime values and time_t under the process's local zone.
 */
#include "store/local_time.h"

namespace stempeluhr {

std::time_t LocalTimeOf(const DateTime& value) {
  std::tm tm{};
  tm.tm_year = value.year - 1900;
  tm.tm_mon = value.month - 1;
  tm.tm_mday = value.day;
  tm.tm_hour = value.hour;
  tm.tm_min = value.minute;
  tm.tm_sec = value.second;
  // -1 lets mktime decide from the zone rules whether summer time applied, rather than forcing
  // either.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

DateTime LocalDateTime(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::int64_t ElapsedSeconds(const DateTime& from, const DateTime& to) {
  return static_cast<std::int64_t>(LocalTimeOf(to)) - static_cast<std::int64_t>(LocalTimeOf(from));
}

}  // namespace stempeluhr
