#include "hours/report_period.h"

#include "hours/calendar_month.h"

namespace stempeluhr {

std::optional<ReportPeriod> ReportPeriodFor(std::string_view period_text, const DateTime& now) {
  const CalendarMonth this_month = MonthOf(now);
  if (period_text == "1") {
    return ReportPeriod{MonthStart(this_month), MonthEnd(this_month), MonthTitle(this_month)};
  }
  if (period_text == "2") {
    const CalendarMonth last_month = PreviousMonth(this_month);
    std::string title = MonthName(last_month.month);
    if (last_month.year != this_month.year) title += " " + std::to_string(last_month.year);
    return ReportPeriod{MonthStart(last_month), MonthEnd(this_month),
                        title + " und " + MonthTitle(this_month)};
  }
  // All months: a period that began after now (the server's clock was set
  // back) is still listed.
  if (period_text == "3") return ReportPeriod{std::nullopt, std::nullopt, "alle Monate"};
  return std::nullopt;
}

}  // namespace stempeluhr
