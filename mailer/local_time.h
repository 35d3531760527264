// Calendar arithmetic on the local date-time values the database stores
// (DATETIME, no zone). Elapsed time is real time under the process's zone
// rules (TZ), so a night across a daylight-saving change counts the hour that
// the clock skipped or repeated. Pure apart from reading the zone rules.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "store/connection.h"

namespace stempeluhr {

// Seconds from `from` to `to` as a clock on the wall would have run them;
// negative when `to` lies before `from`.
std::int64_t ElapsedSeconds(const DateTime& from, const DateTime& to);

// The local date-time of a calendar time.
DateTime LocalDateTime(std::time_t when);

// True when both lie on the same calendar day.
bool SameDay(const DateTime& a, const DateTime& b);

// "dd.mm.yyyy" and "hh:mm", as German readers write them.
std::string GermanDate(const DateTime& value);
std::string ClockTime(const DateTime& value);

// "hh:mm" for a number of minutes; hours may exceed 24 ("123:05").
std::string HoursMinutes(std::int64_t minutes);
// Decimal hours with two places and a decimal comma ("8,50").
std::string DecimalHours(std::int64_t minutes);

}  // namespace stempeluhr
