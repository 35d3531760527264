#include "payroll_export.h"

#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "hours/calendar_month.h"
#include "hours/csv_cell.h"
#include "hours/hours_list.h"
#include "hours/period_notes.h"
#include "hours/stored_periods.h"
#include "hours/stored_targets.h"
#include "hours/target_hours.h"
#include "hours/time_text.h"
#include "hours/working_time_rules.h"
#include "hours/working_time_settings.h"
#include "operator_text.h"
#include "output_file.h"
#include "shell/app_error.h"
#include "store/connection.h"
#include "store/local_time.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

// A deactivated account is marked in the name column (as "Name
// (deaktiviert 17.12.2026)"): its periods still count, and payroll sees who
// left.
constexpr char kSelectStaff[] =
    "SELECT `iduser`, `LastIn`, IF(`DeactivatedAt` IS NULL, `Name`, CONCAT(`Name`, "
    "' (deaktiviert ', DATE_FORMAT(`DeactivatedAt`, '%d.%m.%Y'), ')')) AS `Name` "
    "FROM `user` ORDER BY `user`.`Name`, `iduser`";
// The month's periods of everyone, in the staff's order (the place of the
// account in kSelectStaff's order) and by start within a person, so that the
// two results are merged as they come. The month is a slice of the key
// `month_periods` (`inTime`, `iduser`, `outTime`, `mins`): the rows are
// never read, and the sort is by two small values. STRAIGHT_JOIN keeps that
// order of the tables: the optimizer would rather take the staff first and
// search `user_periods` once per person, which reads most of that index
// (an export of 3.6 s for 5,000 people with two years each; this query
// alone takes 0.35 s there). One query per person, as before, cost a
// round trip and such a search each.
constexpr char kSelectMonthPeriods[] =
    "SELECT STRAIGHT_JOIN z.`iduser`, z.`idzeiten`, z.`inTime`, z.`outTime`, z.`mins` "
    "FROM `zeiten` z "
    "JOIN (SELECT `iduser`, ROW_NUMBER() OVER (ORDER BY `Name`, `iduser`) AS `place` "
    "FROM `user`) u ON u.`iduser` = z.`iduser` "
    "WHERE z.`inTime` >= ? AND z.`inTime` < ? ORDER BY u.`place`, z.`inTime`, z.`idzeiten`";
// The periods of the month that were changed after the clock recorded them
// (the trail) or whose "Gehen" was entered afterwards: their state word.
constexpr char kSelectMonthStates[] =
    "SELECT `rowId` AS `idzeiten`, 1 AS `corrected` FROM `change_history` "
    "WHERE `tableName` = 'zeiten' AND `action` <> 'delete' AND `periodIn` >= ? AND `periodIn` < ? "
    "UNION ALL SELECT `idzeiten`, 0 FROM `period_requests` "
    "WHERE `periodIn` >= ? AND `periodIn` < ?";
// The accounts with a target: only they get Soll, Ist, Differenz, Saldo.
constexpr char kSelectPeopleWithTargets[] = "SELECT DISTINCT `iduser` FROM `targets`";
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

// Where the two tables go, piece by piece: heading and rows with CRLF line
// ends, no byte order mark.
struct ExportOutput {
  std::function<void(std::string_view)> periods;
  std::function<void(std::string_view)> totals;
};

struct ExportCounts {
  std::size_t periods = 0;
  std::size_t people = 0;
};

class MonthExport {
 public:
  MonthExport(AdminContext& context, const ExportOutput& output, const CalendarMonth& month,
              std::optional<WorkingTimeLimits> rules, std::map<std::int64_t, std::string> states,
              std::map<std::int64_t, MonthFigures> figures)
      : context_(context),
        output_(output),
        now_(LocalDateTime(context.now)),
        month_start_(MonthStart(month)),
        rules_(rules),
        states_(std::move(states)),
        figures_(std::move(figures)) {}

  // The tables' headings: the hours list's columns (with "Hinweise" while
  // the working-time rules apply) and the period's state.
  void Begin() {
    std::vector<std::string> heading = {"Name", "Minuten", "Stunden"};
    heading.insert(heading.end(), std::begin(kTargetCsvHeadings), std::end(kTargetCsvHeadings));
    output_.totals(CsvRow(heading));
    HoursList empty;
    empty.working_time_checked = rules_.has_value();
    output_.periods("Name;" + CsvLines(HoursListCsv(empty)).at(0) + ";Status" + kLineEnd);
  }

  // One person's rows and total; `loaded` are the person's periods of the
  // month, and with the rules those of the day before, oldest first.
  void Person(const Row& person, const std::vector<WorkPeriod>& loaded) {
    const std::string name = person.TextOrEmpty("Name");
    const std::string shown_name = EscapedText(name);
    std::vector<WorkPeriod> closed;
    for (const WorkPeriod& period : PeriodsFrom(loaded, month_start_)) {
      if (period.out) {
        closed.push_back(period);
      } else {
        context_.err << "warning: " << shown_name << ": the period begun " << IsoMinute(period.in)
                     << " is still open and not exported; close it (stempeluhr-admin close) "
                        "and export again\n";
      }
    }
    // Accounts never activated and without periods are not staff yet.
    if (closed.empty() && person.TextOrEmpty("LastIn") == "Z") return;
    HoursList list = BuildHoursList(std::move(closed), now_);
    if (rules_) AddWorkingTimeMarks(CheckWorkingTime(loaded, *rules_), list);
    const std::vector<std::string> lines = CsvLines(HoursListCsv(list));
    std::vector<std::string> states;
    for (const HoursDay& day : list.days) {
      for (const HoursLine& line : day.lines) {
        const auto state = states_.find(line.id);
        states.push_back(state == states_.end() ? "" : state->second);
      }
    }
    std::string rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      rows += CsvCell(name) + ";" + lines[i] + ";" + CsvCell(states.at(i - 1)) + kLineEnd;
      ++counts_.periods;
    }
    output_.periods(rows);
    for (const HoursDay& day : list.days) {
      for (const HoursLine& line : day.lines) {
        if (line.forgotten) {
          context_.err << "warning: " << shown_name << ": the period " << IsoMinute(line.in)
                       << " to " << IsoMinuteOr(line.out, "?")
                       << " is longer than 12 hours (\"Gehen\" forgotten?)\n";
        }
      }
    }
    std::vector<std::string> total = {name, std::to_string(list.total_minutes),
                                      HundredthsText(list.total_hundredths)};
    const auto figures = figures_.find(std::stoll(person.TextOrEmpty("iduser")));
    const auto cells = TargetCsvCells(figures == figures_.end() ? std::nullopt
                                                                : std::optional(figures->second));
    total.insert(total.end(), cells.begin(), cells.end());
    output_.totals(CsvRow(total));
    ++counts_.people;
  }

  const ExportCounts& counts() const { return counts_; }

 private:
  AdminContext& context_;
  const ExportOutput& output_;
  const DateTime now_;
  const DateTime month_start_;
  const std::optional<WorkingTimeLimits> rules_;
  const std::map<std::int64_t, std::string> states_;  // by period: nachgetragen, korrigiert
  const std::map<std::int64_t, MonthFigures> figures_;  // by account with a target
  ExportCounts counts_;
};

// Soll, Ist, Differenz and balance of the accounts with a target. Read
// before the month's periods are streamed (the connection serves one
// statement at a time); two statements per such account.
std::map<std::int64_t, MonthFigures> TargetFigures(AdminContext& context,
                                                   const CalendarMonth& month) {
  const Holidays holidays = LoadHolidays(context.settings);
  const DateTime now = LocalDateTime(context.now);
  std::map<std::int64_t, MonthFigures> figures;
  for (const Row& row : context.connection.Select(kSelectPeopleWithTargets, {})) {
    const std::int64_t id = std::stoll(row.TextOrEmpty("iduser"));
    if (auto found = LoadMonthFigures(context.connection, id, month, holidays, now)) {
      figures.emplace(id, *found);
    }
  }
  return figures;
}

// The state words of the month's periods; "korrigiert" wins over
// "nachgetragen".
std::map<std::int64_t, std::string> MonthStates(Connection& connection, const DateTime& from,
                                                const DateTime& until) {
  std::map<std::int64_t, std::string> states;
  const std::string low = SqlDateTime(from), high = SqlDateTime(until);
  for (const Row& row : connection.Select(kSelectMonthStates, {low, high, low, high})) {
    std::string& state = states[std::stoll(row.TextOrEmpty("idzeiten"))];
    if (row.TextOrEmpty("corrected") == "1") {
      state = kCorrectedWord;
    } else if (state.empty()) {
      state = kEnteredLateWord;
    }
  }
  return states;
}

std::int64_t UserId(const Row& row) { return std::stoll(row.TextOrEmpty("iduser")); }

// Both tables in one pass over the month: the staff (one row per account,
// held) and the month's periods (streamed), merged by the staff's order.
ExportCounts WriteExport(AdminContext& context, const CalendarMonth& month,
                         const ExportOutput& output) {
  // One snapshot for both reads: an account renamed or added between them
  // would otherwise upset the merge.
  Transaction transaction(context.connection);
  const std::vector<Row> staff = context.connection.Select(kSelectStaff, {});
  // The rules judge the month's first day against the day before.
  const std::optional<WorkingTimeLimits> rules = ReadWorkingTimeRules(context.settings);
  const DateTime from = rules ? RulesRangeStart(MonthStart(month)) : MonthStart(month);
  MonthExport month_export(context, output, month, rules,
                           MonthStates(context.connection, MonthStart(month), MonthEnd(month)),
                           TargetFigures(context, month));
  month_export.Begin();
  std::size_t next = 0;  // the first person not yet written
  std::vector<WorkPeriod> periods;
  // Writes the people before the one of user `id_user` (they have no
  // periods this month) and stops at that one.
  const auto advance_to = [&](std::int64_t id_user) {
    while (next < staff.size() && UserId(staff[next]) != id_user) {
      month_export.Person(staff[next++], {});
    }
    if (next == staff.size()) {
      throw AppError("the accounts changed while the month was read; export again");
    }
  };
  std::optional<std::int64_t> current;  // the person whose periods are in `periods`
  context.connection.SelectEach(
      kSelectMonthPeriods, {SqlDateTime(from), SqlDateTime(MonthEnd(month))},
      [&](const Row& row) {
        const std::int64_t id_user = UserId(row);
        if (id_user != current) {
          if (current) {
            month_export.Person(staff[next++], periods);
            periods.clear();
          }
          advance_to(id_user);
          current = id_user;
        }
        if (const auto period = StoredPeriod(row)) periods.push_back(*period);
      });
  if (current) month_export.Person(staff[next++], periods);
  while (next < staff.size()) month_export.Person(staff[next++], {});
  transaction.Commit();
  return month_export.counts();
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
    // The periods go out as they are made; the totals (a line per person)
    // follow them.
    std::string totals;
    context.out << kByteOrderMark;
    WriteExport(context, chosen,
                {[&](std::string_view text) { context.out << text; },
                 [&](std::string_view text) { totals += text; }});
    context.out << kLineEnd << totals;
    return;
  }
  // Both files are opened before anything is read or written: a refusal
  // comes at once, and a failure leaves neither behind.
  const std::string totals_path = TotalsPath(out_path);
  OutputFile periods_file(out_path, existing);
  OutputFile totals_file(totals_path, existing);
  periods_file.Append(kByteOrderMark);
  totals_file.Append(kByteOrderMark);
  const ExportCounts counts =
      WriteExport(context, chosen,
                  {[&](std::string_view text) { periods_file.Append(text); },
                   [&](std::string_view text) { totals_file.Append(text); }});
  periods_file.Close();
  totals_file.Close();
  periods_file.Keep();
  totals_file.Keep();
  context.out << "Wrote " << out_path << " (" << counts.periods << " periods of "
              << MonthParameter(chosen) << ") and " << totals_path << " (" << counts.people
              << " people).\n";
}

}  // namespace stempeluhr::admin
