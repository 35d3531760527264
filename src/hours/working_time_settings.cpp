/*
 * Reads which working-time limits a firm keeps: none for `off`, otherwise the defaults of
 * WorkingTimeLimits, each replaced by its key's number.
 */
#include "hours/working_time_settings.h"

namespace stempeluhr {

std::optional<WorkingTimeLimits> ReadWorkingTimeRules(const Settings& settings) {
  const std::string rules = settings.GetOr("working_time_rules", "");
  if (rules == "off") return std::nullopt;
  if (!rules.empty() && rules != "de") {
    throw SettingError(settings, "working_time_rules", "is neither de nor off");
  }
  WorkingTimeLimits limits;
  for (const WorkingTimeKey& entry : kWorkingTimeKeys) {
    // The member pointer reads each default and stores the number read.
    limits.*entry.field = settings.Number(entry.key, entry.min, entry.max, limits.*entry.field,
                                          "a number of minutes");
  }
  return limits;
}

}  // namespace stempeluhr
