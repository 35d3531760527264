#include "hours/report_period.h"

namespace stempeluhr {
namespace {

constexpr const char* kMonthNames[] = {"Januar",    "Februar", "März",     "April",
                                       "Mai",       "Juni",    "Juli",     "August",
                                       "September", "Oktober", "November", "Dezember"};

DateTime FirstOfMonth(int year, int month) { return DateTime{year, month, 1, 0, 0, 0}; }

}  // namespace

std::optional<ReportPeriod> ReportPeriodFor(std::string_view period_text, const DateTime& now) {
  const std::string this_month =
      std::string(kMonthNames[now.month - 1]) + " " + std::to_string(now.year);
  if (period_text == "1") return ReportPeriod{FirstOfMonth(now.year, now.month), this_month};
  if (period_text == "2") {
    const int year = now.month == 1 ? now.year - 1 : now.year;
    const int month = now.month == 1 ? 12 : now.month - 1;
    std::string title = kMonthNames[month - 1];
    if (year != now.year) title += " " + std::to_string(year);
    return ReportPeriod{FirstOfMonth(year, month), title + " und " + this_month};
  }
  if (period_text == "3") return ReportPeriod{std::nullopt, "alle Monate"};
  return std::nullopt;
}

}  // namespace stempeluhr
