#include "payroll_export.h"

#include <vector>

#include "hours/calendar_month.h"
#include "hours/csv_cell.h"
#include "hours/hours_list.h"
#include "hours/stored_periods.h"
#include "hours/time_text.h"
#include "operator_text.h"
#include "output_file.h"
#include "store/connection.h"
#include "store/local_time.h"

namespace stempeluhr::admin {
namespace {

// A deactivated account is marked in the name column (as "Name
// (deaktiviert 17.12.2026)"): its periods still count, and payroll sees who
// left.
constexpr char kSelectStaff[] =
    "SELECT `iduser`, `LastIn`, IF(`DeactivatedAt` IS NULL, `Name`, CONCAT(`Name`, "
    "' (deaktiviert ', DATE_FORMAT(`DeactivatedAt`, '%d.%m.%Y'), ')')) AS `Name` "
    "FROM `user` ORDER BY `user`.`Name`, `iduser`";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kLineEnd[] = "\r\n";

// The heading and the rows of an hours list's CSV, without the byte order
// mark and the line ends.
std::vector<std::string> CsvLines(std::string csv) {
  if (csv.starts_with(kByteOrderMark)) csv.erase(0, sizeof kByteOrderMark - 1);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < csv.size()) {
    std::size_t end = csv.find(kLineEnd, start);
    if (end == std::string::npos) end = csv.size();
    lines.push_back(csv.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct Export {
  std::string periods;  // heading and rows, CRLF line ends, no byte order mark
  std::string totals;
  std::size_t period_count = 0;
  std::size_t people = 0;
};

Export BuildExport(AdminContext& context, const CalendarMonth& month) {
  Export result;
  result.totals = CsvRow({"Name", "Minuten", "Stunden"});
  result.periods = "Name;" + CsvLines(HoursListCsv(HoursList{})).at(0) + kLineEnd;
  const DateTime now = LocalDateTime(context.now);
  for (const Row& person : context.connection.Select(kSelectStaff, {})) {
    const std::string name = person.TextOrEmpty("Name");
    const std::string shown_name = EscapedText(name);
    std::vector<WorkPeriod> closed;
    for (const WorkPeriod& period :
         LoadPeriods(context.connection, std::stoll(person.TextOrEmpty("iduser")),
                     MonthStart(month), MonthEnd(month))) {
      if (period.out) {
        closed.push_back(period);
      } else {
        context.err << "warning: " << shown_name << ": the period begun " << IsoMinute(period.in)
                    << " is still open and not exported; close it (stempeluhr-admin close) "
                       "and export again\n";
      }
    }
    // Accounts never activated and without periods are not staff yet.
    if (closed.empty() && person.TextOrEmpty("LastIn") == "Z") continue;
    const HoursList list = BuildHoursList(closed, now);
    const std::vector<std::string> lines = CsvLines(HoursListCsv(list));
    for (std::size_t i = 1; i < lines.size(); ++i) {
      result.periods += CsvCell(name) + ";" + lines[i] + kLineEnd;
      ++result.period_count;
    }
    for (const HoursDay& day : list.days) {
      for (const HoursLine& line : day.lines) {
        if (line.forgotten) {
          context.err << "warning: " << shown_name << ": the period " << IsoMinute(line.in)
                      << " to " << IsoMinuteOr(line.out, "?")
                      << " is longer than 12 hours (\"Gehen\" forgotten?)\n";
        }
      }
    }
    result.totals +=
        CsvRow({name, std::to_string(list.total_minutes), HundredthsText(list.total_hundredths)});
    ++result.people;
  }
  return result;
}

}  // namespace

std::string TotalsPath(const std::string& out_path) {
  std::string stem = out_path;
  if (stem.ends_with(".csv")) stem.erase(stem.size() - 4);
  return stem + "-totals.csv";
}

void ExportMonth(AdminContext& context, int year, int month, const std::string& out_path,
                 ExistingFile existing) {
  const CalendarMonth chosen{year, month};
  if (out_path.empty()) {
    const Export result = BuildExport(context, chosen);
    context.out << kByteOrderMark << result.periods << kLineEnd << result.totals;
    return;
  }
  // Both files are opened before anything is read or written: a refusal
  // comes at once, and a failure leaves neither behind.
  const std::string totals_path = TotalsPath(out_path);
  OutputFile periods_file(out_path, existing);
  OutputFile totals_file(totals_path, existing);
  const Export result = BuildExport(context, chosen);
  periods_file.Write(kByteOrderMark + result.periods);
  totals_file.Write(kByteOrderMark + result.totals);
  periods_file.Keep();
  totals_file.Keep();
  context.out << "Wrote " << out_path << " (" << result.period_count << " periods of "
              << MonthParameter(chosen) << ") and " << totals_path << " (" << result.people
              << " people).\n";
}

}  // namespace stempeluhr::admin
