// Minutes worked in a period: real elapsed whole minutes between the stored
// clock-in time (local time of the database server) and now, under the local
// time-zone rules, so a night shift across a daylight-saving change counts
// the hours actually worked.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

#include "store/connection.h"

namespace stempeluhr {

// A stored time without a value counts from 30 December 1899 00:00, the
// origin of the times the system always used. A start in the future still
// gives a positive count.
std::int64_t WorkedMinutes(const std::optional<DateTime>& start, std::time_t now);

}  // namespace stempeluhr
