#include "actions/worked_minutes.h"

#include <cstdlib>

namespace stempeluhr {

std::int64_t WorkedMinutes(const std::optional<DateTime>& start, std::time_t now) {
  const DateTime from = start.value_or(DateTime{1899, 12, 30, 0, 0, 0});
  std::tm local{};
  local.tm_year = from.year - 1900;
  local.tm_mon = from.month - 1;
  local.tm_mday = from.day;
  local.tm_hour = from.hour;
  local.tm_min = from.minute;
  local.tm_sec = from.second;
  local.tm_isdst = -1;  // let the zone rules say whether summer time applied
  const std::time_t begin = std::mktime(&local);
  const std::int64_t seconds = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(begin);
  return std::llabs(seconds) / 60;
}

DateTime LocalDateTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour,        local.tm_min,      local.tm_sec};
}

}  // namespace stempeluhr
