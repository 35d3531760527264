// The stored DATETIME values carry no zone: they are wall-clock times of the
// database server, which runs in the same zone as the programs. These turn
// them into real times and back under the process's zone rules (TZ), so that
// a night across a daylight-saving change counts the hour the clock skipped
// or repeated.
#pragma once

#include <cstdint>
#include <ctime>

#include "store/date_time.h"

namespace stempeluhr {

// The calendar time of a local wall-clock value; the zone rules decide
// whether summer time applied.
std::time_t LocalTimeOf(const DateTime& value);

// The local wall-clock value of a calendar time.
DateTime LocalDateTime(std::time_t when);

// Seconds from `from` to `to` as they really passed; negative when `to` lies
// before `from`.
std::int64_t ElapsedSeconds(const DateTime& from, const DateTime& to);

}  // namespace stempeluhr
