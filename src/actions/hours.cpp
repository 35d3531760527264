#include "actions/hours.h"

#include <optional>

#include "actions/visit.h"
#include "hours/calendar_month.h"
#include "hours/holidays.h"
#include "hours/hours_html.h"
#include "hours/hours_list.h"
#include "hours/month_sheet.h"
#include "hours/stored_periods.h"
#include "hours/stored_targets.h"
#include "hours/target_hours.h"
#include "hours/working_time_rules.h"
#include "hours/working_time_settings.h"
#include "security/client_address.h"
#include "security/screening.h"
#include "shell/html_escape.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

// As long as the period choice: the page is reached from the clock page and
// from the choice, and its month links reuse the identifier.
constexpr std::int32_t kHoursMaxAge = 5;

constexpr char kInvalidMonth[] =
    "<BR>Ungültiger Monat.<BR>Bitte geben Sie den Monat als Jahr und Monat an, "
    "zum Beispiel Monat=2026-11.";

}  // namespace

Answer ShowHoursPage(const RequestContext& context) {
  const Visit visit = ReadVisit(context, kHoursMaxAge, {IdentifierPurpose::kView});
  // Only a login hands out identifiers of these states; an activation link
  // ("Z") is no visit of the page.
  if (!visit.fresh || (visit.state != "K" && visit.state != "G")) {
    return ExpiredPage(context, "Session ungültig");
  }
  const std::string month_text = context.Params().ValueOrEmpty("Monat");
  std::optional<CalendarMonth> month;
  if (!month_text.empty()) {
    month = ParseCalendarMonth(month_text);
    if (!month) return context.Page("dialog.html", {kInvalidMonth});
  }

  Connection& connection = context.database.KeptConnection();
  // Gone after a logout, a password change or a clock event since.
  const VisitAccount user = UserOfVisit(connection, visit);
  if (user.deactivated) return DeactivatedPage(context);
  if (!user) return ExpiredPage(context, SessionExpiredMessage(ClientAddress(context.request)));
  const DateTime now = DatabaseNow(connection);
  if (!month) month = MonthOf(now);
  const std::int64_t user_number = UserNumber(visit);
  const std::optional<WorkingTimeLimits> rules = ReadWorkingTimeRules(context.settings);
  const DateTime from = MonthStart(*month);
  // The balance needs every period since the target's start; one statement
  // reads them together with the month's (and the day before it, which the
  // rules judge the month's first day against).
  const std::vector<WeeklyTarget> targets = LoadTargets(connection, user_number);
  const std::optional<DateTime> since = FirstTargetStart(targets);
  const bool has_figures = since && MonthOf(*since) <= *month;
  const DateTime rules_from = rules ? RulesRangeStart(from) : from;
  const DateTime load_from =
      has_figures && SqlDateTime(*since) < SqlDateTime(rules_from) ? *since : rules_from;
  const std::vector<WorkPeriod> loaded =
      LoadPeriods(connection, user_number, load_from, MonthEnd(*month));
  std::vector<WorkPeriod> periods = PeriodsFrom(loaded, from);
  // What the office changed is shown with the periods.
  std::vector<std::string> deleted =
      AddPeriodNotes(connection, user_number, from, MonthEnd(*month), periods);
  HoursList list = BuildHoursList(std::move(periods), now);
  list.deleted = std::move(deleted);
  if (rules) AddWorkingTimeMarks(CheckWorkingTime(PeriodsFrom(loaded, rules_from), *rules), list);
  const Holidays holidays = LoadHolidays(context.settings);
  std::optional<MonthFigures> figures;
  if (has_figures) figures = FiguresOfMonth(targets, holidays, loaded, *month, now);

  const std::string identifier = HtmlEscape(visit.identifier);
  const CalendarMonth previous = PreviousMonth(*month);
  const CalendarMonth next = NextMonth(*month);
  return context.Page(
      "hours.html",
      {HtmlEscape(MonthTitle(*month)), identifier, HtmlEscape(MonthParameter(previous)),
       HtmlEscape(MonthTitle(previous)), identifier, HtmlEscape(MonthParameter(next)),
       HtmlEscape(MonthTitle(next)), HoursListHtml(list, MonthTitle(*month)),
       figures ? TargetFiguresHtml(*figures, *month) : "",
       MonthSheetHtml(user->TextOrEmpty("Name"), *month, list, holidays, figures)});
}

}  // namespace stempeluhr
