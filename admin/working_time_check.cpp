/*
 * Checks the working-time rules for one calendar month and prints the findings as a table followed
 * by their count. With no rules configured it says so and returns 0 before any query. Otherwise it
 * selects one person by name, or everyone sorted by name and id, and loads each person's work
 * periods from RulesRangeStart of the month's start up to the month's end. CheckWorkingTime judges
 * those periods; findings whose day falls outside the month are dropped, so the earlier days only
 * give context for the first day.
 */
#include "working_time_check.h"

#include <vector>

#include "hours/calendar_month.h"
#include "hours/stored_periods.h"
#include "hours/working_time_rules.h"
#include "hours/working_time_settings.h"
#include "operator_text.h"
#include "shell/settings.h"
#include "store/connection.h"

namespace stempeluhr::admin {
namespace {

constexpr char kSelectEveryone[] = "SELECT `iduser`, `Name` FROM `user` ORDER BY `Name`, `iduser`";
constexpr char kSelectByName[] = "SELECT `iduser`, `Name` FROM `user` WHERE `Name` = ?";

std::string IsoDate(const DateTime& day) { return IsoMinute(day).substr(0, 10); }

}  // namespace

std::size_t ListWorkingTimeFindings(AdminContext& context, const std::string& name, int year,
                                    int month) {
  const CalendarMonth calendar{year, month};
  const auto rules = ReadWorkingTimeRules(context.settings);
  if (!rules) {
    context.out << "working_time_rules is off in " << context.settings.PathOf("working_time_rules")
                << ": nothing to check.\n";
    return 0;
  }
  Connection& connection = context.connection;
  const std::vector<Row> people = name.empty() ? connection.Select(kSelectEveryone, {})
                                               : connection.Select(kSelectByName, {name});
  // An unknown name is refused, while an empty database with no name given just reports no
  // findings.
  if (people.empty() && !name.empty()) {
    throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
  }
  std::vector<std::vector<std::string>> table = {{"NAME", "DAY", "FINDING"}};
  for (const Row& person : people) {
    // The rest before the month's first day is measured from the day before.
    const std::vector<WorkPeriod> periods =
        LoadPeriods(connection, std::stoll(person.TextOrEmpty("iduser")),
                    RulesRangeStart(MonthStart(calendar)), MonthEnd(calendar));
    for (const WorkingTimeFinding& finding : CheckWorkingTime(periods, *rules)) {
      // Drops findings on the days before the month, which were loaded only to measure the rest
      // before its first day.
      if (MonthOf(finding.day) != calendar) continue;
      table.push_back(
          {EscapedText(person.TextOrEmpty("Name")), IsoDate(finding.day), finding.mark});
    }
  }
  // The table's rows minus its header row.
  const std::size_t findings = table.size() - 1;
  if (findings == 0) {
    context.out << "No findings in " << MonthParameter(calendar) << ".\n";
  } else {
    context.out << TextTable(table) << findings << (findings == 1 ? " finding" : " findings")
                << " in " << MonthParameter(calendar) << ".\n";
  }
  return findings;
}

}  // namespace stempeluhr::admin
