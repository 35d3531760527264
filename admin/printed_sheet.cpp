/*
 * Renders one person's month as a PDF file. It looks up the account by name, gathers the month's
 * periods, notes, working-time marks and month figures, builds HTML from them and prints that to
 * PDF. Working-time rules and holidays are read before the OutputFile is made. Keep is reached
 * only after Write returns, so an exception anywhere earlier leaves Keep uncalled.
 */
#include "printed_sheet.h"

#include <optional>
#include <vector>

#include "hours/calendar_month.h"
#include "hours/holidays.h"
#include "hours/hours_list.h"
#include "hours/month_sheet.h"
#include "hours/stored_periods.h"
#include "hours/stored_targets.h"
#include "hours/working_time_rules.h"
#include "hours/working_time_settings.h"
#include "operator_text.h"
#include "pdf_printer.h"
#include "store/connection.h"

namespace stempeluhr::admin {
namespace {

constexpr char kSelectByName[] = "SELECT `iduser`, `Name` FROM `user` WHERE `Name` = ?";

}  // namespace

void WriteMonthSheet(AdminContext& context, const std::string& name, int year, int month,
                     const std::string& out_path, ExistingFile existing) {
  const CalendarMonth calendar{year, month};
  Connection& connection = context.connection;
  const auto people = connection.Select(kSelectByName, {name});
  if (people.empty()) throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
  // std::stoll throws on a non-numeric iduser text instead of giving a default id.
  const std::int64_t user = std::stoll(people.front().TextOrEmpty("iduser"));
  // Settings and the holidays file are read before the file is made, so a
  // mistake in them leaves nothing behind.
  const std::optional<WorkingTimeLimits> rules = ReadWorkingTimeRules(context.settings);
  const Holidays holidays = LoadHolidays(context.settings);
  OutputFile file(out_path, existing);

  // As "Meine Stunden" makes it: the same periods, notes, marks and figures.
  const DateTime from = MonthStart(calendar);
  const DateTime until = MonthEnd(calendar);
  const DateTime now = DatabaseNow(connection);
  const std::vector<WorkPeriod> loaded =
      LoadPeriods(connection, user, rules ? RulesRangeStart(from) : from, until);
  std::vector<WorkPeriod> periods = PeriodsFrom(loaded, from);
  std::vector<std::string> deleted = AddPeriodNotes(connection, user, from, until, periods);
  HoursList list = BuildHoursList(std::move(periods), now);
  list.deleted = std::move(deleted);
  // The marks come from all loaded periods, the wider range, but are added only to the month's
  // list.
  if (rules) AddWorkingTimeMarks(CheckWorkingTime(loaded, *rules), list);
  const std::optional<MonthFigures> figures =
      LoadMonthFigures(connection, user, calendar, holidays, now);

  const std::string shown_name = people.front().TextOrEmpty("Name");
  const std::string html = MonthSheetDocument(
      shown_name, calendar, MonthSheetHtml(shown_name, calendar, list, holidays, figures),
      SheetStylesheet());
  const std::string pdf = PrintHtmlToPdf(html);
  file.Write(pdf);
  file.Keep();
  context.out << "Wrote " << out_path << " (the month sheet of " << EscapedText(shown_name)
              << " for " << MonthParameter(calendar) << ", " << pdf.size() << " bytes).\n";
}

}  // namespace stempeluhr::admin
