// Which working-time rules a firm keeps: the setting `working_time_rules`
// (`de`, the default: the limits of the German Working Hours Act, or `off`:
// no marks) and one key per limit, so that a firm abroad or under a
// collective agreement (Tarifvertrag) sets its own. Read where a list is
// made, so that an edited settings file counts at the next list.
#pragma once

#include <optional>

#include "hours/working_time_rules.h"
#include "shell/settings.h"

namespace stempeluhr {

// The key of each limit, its default and its range (minutes).
struct WorkingTimeKey {
  const char* key;
  std::int64_t WorkingTimeLimits::*field;
  long long min, max;
};

inline constexpr long long kMinutesOfADay = 24 * 60;

inline constexpr WorkingTimeKey kWorkingTimeKeys[] = {
    {"working_time_max_day_minutes", &WorkingTimeLimits::max_day_minutes, 1, kMinutesOfADay},
    {"working_time_break_after_minutes", &WorkingTimeLimits::break_after_minutes, 1,
     kMinutesOfADay},
    {"working_time_break_minutes", &WorkingTimeLimits::break_minutes, 1, kMinutesOfADay},
    {"working_time_long_break_after_minutes", &WorkingTimeLimits::long_break_after_minutes, 1,
     kMinutesOfADay},
    {"working_time_long_break_minutes", &WorkingTimeLimits::long_break_minutes, 1, kMinutesOfADay},
    {"working_time_break_block_minutes", &WorkingTimeLimits::break_block_minutes, 1,
     kMinutesOfADay},
    {"working_time_min_rest_minutes", &WorkingTimeLimits::min_rest_minutes, 1, kMinutesOfADay},
};

// nullopt for `off`; otherwise the limits, each from its key or its default
// (a missing or empty key). Throws the settings error naming the key for
// another value of `working_time_rules` than de or off, or a limit that is
// not a whole number of minutes from 1 to 1440.
std::optional<WorkingTimeLimits> ReadWorkingTimeRules(const Settings& settings);

}  // namespace stempeluhr
