// The period of an hours list, from the text after "zeitmail" in a job row:
// "1" the current month, "2" this and the last month, "3" all months, in
// local calendar months. Any other text is no period (the job cannot be done).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/date_time.h"

namespace stempeluhr {

struct ReportPeriod {
  std::optional<DateTime> from;   // first day, 00:00; none: all months
  std::optional<DateTime> until;  // first day of the month after, exclusive; none: no end
  std::string title;              // "Oktober 2025", "September und Oktober 2025", "alle Monate"
};

std::optional<ReportPeriod> ReportPeriodFor(std::string_view period_text, const DateTime& now);

}  // namespace stempeluhr
