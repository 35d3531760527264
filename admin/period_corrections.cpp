/*
 * Checks and applies the office's changes to single stored periods, and lists one person's month.
 * Each changing command locks the account's user row first, then the period row, then the person's
 * nearby periods (Neighbours). Only after those locks does PeriodRefusal judge the new times, so
 * the check and the write see the same rows. ChangePeriodTimes is the shared body that EditPeriod
 * wraps in a transaction, while AddPeriod and DeletePeriod open their own. After a period's times
 * change, the account's LastIn and LastTime follow through one of three conditional updates, each
 * matching the account's current LastIn, so a mismatched state is left alone.
 */
#include "period_corrections.h"

#include <limits>

#include "hours/calendar_month.h"
#include "hours/hours_list.h"
#include "hours/period_notes.h"
#include "hours/stored_periods.h"
#include "hours/time_text.h"
#include "operator_text.h"
#include "store/connection.h"
#include "store/local_time.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

constexpr char kSelectUserByName[] =
    "SELECT `iduser`, `Name`, `LastIn`, `LastTime` FROM `user` WHERE `Name` = ?";
constexpr char kSelectUserByNameForUpdate[] =
    "SELECT `iduser`, `Name`, `LastIn`, `LastTime` FROM `user` WHERE `Name` = ? FOR UPDATE";
constexpr char kSelectUserByIdForUpdate[] =
    "SELECT `iduser`, `Name`, `LastIn`, `LastTime` FROM `user` WHERE `iduser` = ? FOR UPDATE";
constexpr char kSelectPeriod[] =
    "SELECT `idzeiten`, `iduser`, `inTime`, `outTime`, `mins` FROM `zeiten` WHERE `idzeiten` = ?";
constexpr char kSelectPeriodForUpdate[] =
    "SELECT `idzeiten`, `iduser`, `inTime`, `outTime`, `mins` FROM `zeiten` "
    "WHERE `idzeiten` = ? FOR UPDATE";
// The person's periods that may overlap the range from the first "?" to the
// second, an hour wider on each side: around the end of summer time a
// wall-clock comparison alone would miss some. PeriodRefusal() decides.
constexpr char kSelectNeighboursForUpdate[] =
    "SELECT `idzeiten`, `inTime`, `outTime` FROM `zeiten` WHERE `iduser` = ? "
    "AND `idzeiten` <> ? AND `inTime` IS NOT NULL "
    "AND (`outTime` IS NULL OR `outTime` > ? - INTERVAL 1 HOUR) "
    "AND `inTime` < ? + INTERVAL 1 HOUR FOR UPDATE";
constexpr char kUpdatePeriod[] =
    "UPDATE `zeiten` SET `inTime` = ?, `outTime` = ?, `mins` = ? WHERE `idzeiten` = ?";
// The tool's name stands where the clock keeps the client's address.
constexpr char kInsertClosedPeriod[] =
    "INSERT INTO `zeiten` (`iduser`, `inTime`, `ipInTime`, `mins`, `outTime`, `ipOutTime`) "
    "VALUES (?, ?, 'stempeluhr-admin', ?, ?, 'stempeluhr-admin')";
constexpr char kDeletePeriod[] = "DELETE FROM `zeiten` WHERE `idzeiten` = ?";
// The account's state follows its open period; a changed state spends the
// identifiers its pages hold, as a clock event does.
constexpr char kSetClockedOutAt[] =
    "UPDATE `user` SET `LastIn` = 'G', `LastTime` = ?, `SessionCounter` = `SessionCounter` + 1 "
    "WHERE `iduser` = ? AND `LastIn` = 'K'";
constexpr char kSetClockedInAt[] =
    "UPDATE `user` SET `LastTime` = ?, `SessionCounter` = `SessionCounter` + 1 "
    "WHERE `iduser` = ? AND `LastIn` = 'K'";
// A clocked-out account's last booking follows its last period's end.
constexpr char kMoveLastBooking[] =
    "UPDATE `user` SET `LastTime` = ? WHERE `iduser` = ? AND `LastIn` = 'G' AND `LastTime` = ?";

// The far future, for the end of an open period.
constexpr std::time_t kOpenEnd = std::numeric_limits<std::time_t>::max();

// Reads an integer column through its text. An empty text, as TextOrEmpty gives for an empty
// column, makes std::stoll throw std::invalid_argument rather than return 0.
std::int64_t Number(const Row& row, std::string_view column) {
  return std::stoll(row.TextOrEmpty(column));
}

std::string NoAccount(const std::string& name) {
  return "there is no account named \"" + EscapedText(name) + "\"";
}

std::string Describe(const std::optional<DateTime>& in, const std::optional<DateTime>& out) {
  return "Kommen " + IsoMinuteOr(in, "(none)") + ", Gehen " + IsoMinuteOr(out, "(open)");
}

// Integer division truncates: 90 seconds give 1 minute, 59 seconds give 0. Both callers run
// RefuseIfBad first, which refuses an end before the start, so the span is never negative here.
std::int64_t Minutes(const DateTime& in, const DateTime& out) {
  return ElapsedSeconds(in, out) / 60;
}

// The person's other periods near [in, out), locked.
std::vector<PeriodSpan> Neighbours(Connection& connection, std::int64_t user, std::int64_t id,
                                   const DateTime& in, const std::optional<DateTime>& out) {
  // An open period's end: the far future, as the database writes it.
  const DateTime until = out.value_or(DateTime{9999, 12, 31, 0, 0, 0});
  std::vector<PeriodSpan> spans;
  // The window is [in, until] widened by an hour on each side, and the period's own id is left
  // out. Example: for 08:00 to 16:00, rows ending after 07:00 (or open) and starting before 17:00
  // come back, all locked FOR UPDATE.
  for (const Row& row : connection.Select(kSelectNeighboursForUpdate,
                                          {user, id, IsoDateTime(in), IsoDateTime(until)})) {
    // inTime is dereferenced unchecked because the query keeps only rows whose inTime IS NOT NULL;
    // outTime stays optional for an open neighbour.
    spans.push_back({Number(row, "idzeiten"), *row.Time("inTime"), row.Time("outTime")});
  }
  return spans;
}

// Throwing here skips the caller's Commit, so nothing is written. The neighbour rows read FOR
// UPDATE stay locked until the transaction ends.
void RefuseIfBad(Connection& connection, std::int64_t user, std::int64_t id, const DateTime& in,
                 const std::optional<DateTime>& out, std::time_t now) {
  if (auto refusal = PeriodRefusal(in, out, Neighbours(connection, user, id, in, out), now)) {
    throw Refusal(*refusal);
  }
}

}  // namespace

// Checks run in this order. Each given time must come back unchanged from a wall-clock to time_t
// round trip, and must not lie after now. Then the end must not precede the start. Last, the span
// must not overlap any neighbour. An open end becomes kOpenEnd, so an open period overlaps every
// neighbour that ends after its start or is open itself.
std::optional<std::string> PeriodRefusal(const DateTime& in, const std::optional<DateTime>& out,
                                         const std::vector<PeriodSpan>& others, std::time_t now) {
  for (const std::optional<DateTime>& value : {std::optional<DateTime>(in), out}) {
    if (!value) continue;
    // LocalTimeOf and LocalDateTime convert to time_t and back. Any wall-clock time that does not
    // return as itself is reported as skipped.
    if (LocalDateTime(LocalTimeOf(*value)) != *value) {
      return IsoMinute(*value) +
             " does not exist here: the clock skipped it at the change to summer time";
    }
    if (LocalTimeOf(*value) > now) return IsoMinute(*value) + " lies in the future";
  }
  const std::time_t start = LocalTimeOf(in);
  const std::time_t end = out ? LocalTimeOf(*out) : kOpenEnd;
  // Strictly less: start equal to end passes, so a period of no length is accepted.
  if (end < start) {
    return "the end " + IsoMinute(*out) + " lies before the start " + IsoMinute(in);
  }
  for (const PeriodSpan& other : others) {
    const std::time_t other_start = LocalTimeOf(other.in);
    const std::time_t other_end = other.out ? LocalTimeOf(*other.out) : kOpenEnd;
    // Two periods of no length at one instant do not overlap either.
    if (start < other_end && other_start < end) {
      return "it overlaps period zeiten " + std::to_string(other.id) + " (" +
             Describe(other.in, other.out) + ")";
    }
  }
  return std::nullopt;
}

// Reads without locks, since nothing changes. The month runs through LoadPeriods, AddPeriodNotes
// and BuildHoursList, and prints as one table row per line plus a sum row per day, then the total
// and the texts of deleted periods.
void ListPeriods(AdminContext& context, const std::string& name, int year, int month) {
  Connection& connection = context.connection;
  const auto users = connection.Select(kSelectUserByName, {name});
  if (users.empty()) throw Refusal(NoAccount(name));
  const std::int64_t user = Number(users.front(), "iduser");
  const CalendarMonth calendar{year, month};
  std::vector<WorkPeriod> periods =
      LoadPeriods(connection, user, MonthStart(calendar), MonthEnd(calendar));
  const auto deleted =
      AddPeriodNotes(connection, user, MonthStart(calendar), MonthEnd(calendar), periods);
  const HoursList list = BuildHoursList(std::move(periods), DatabaseNow(connection));

  context.out << EscapedText(users.front().TextOrEmpty("Name")) << " (user " << user << "), "
              << MonthParameter(calendar) << "\n";
  std::vector<std::vector<std::string>> table = {
      {"ROW", "KOMMEN", "GEHEN", "MINUTES", "FLAGS"}};
  for (const HoursDay& day : list.days) {
    for (const HoursLine& line : day.lines) {
      std::string flags;
      const auto add = [&flags](const std::string& flag) {
        flags += (flags.empty() ? "" : ", ") + flag;
      };
      // Flags join in this order with commas: a running line entered late reads "open, entered
      // late".
      if (line.running) add("open");
      if (line.forgotten) add("forgotten");
      if (line.state == kEnteredLateWord) add("entered late");
      if (line.state == kCorrectedWord) add("corrected");
      if (line.stored_mins) add("stored " + std::to_string(*line.stored_mins) + " min");
      table.push_back({"zeiten " + std::to_string(line.id), IsoMinute(line.in),
                       IsoMinuteOr(line.out, "(open)"), std::to_string(line.seconds / 60),
                       flags});
    }
    table.push_back({"", "sum " + GermanDate(day.date), "", HoursMinutes(day.minutes), ""});
  }
  // The table holds only its header when the hours list has no days, because each day adds at
  // least its sum row.
  if (table.size() == 1) {
    context.out << "No periods in this month.\n";
  } else {
    context.out << TextTable(table) << "Total: " << HoursMinutes(list.total_minutes) << " ("
                << HundredthsText(list.total_hundredths) << " hours)\n";
  }
  for (const std::string& text : deleted) context.out << "Deleted: " << text << "\n";
}

void EditPeriod(AdminContext& context, std::int64_t id, const std::optional<DateTime>& in,
                const std::optional<DateTime>& out) {
  Transaction transaction(context.connection);
  ChangePeriodTimes(context, id, in, out);
  transaction.Commit();
}

void ChangePeriodTimes(AdminContext& context, std::int64_t id, const std::optional<DateTime>& in,
                       const std::optional<DateTime>& out) {
  Connection& connection = context.connection;
  // The account's row first, as the clock locks it, then the period.
  const auto unlocked = connection.Select(kSelectPeriod, {id});
  if (unlocked.empty()) throw Refusal("there is no period zeiten " + std::to_string(id));
  const std::int64_t user = Number(unlocked.front(), "iduser");
  const auto users = connection.Select(kSelectUserByIdForUpdate, {user});
  const auto rows = connection.Select(kSelectPeriodForUpdate, {id});
  if (rows.empty() || Number(rows.front(), "iduser") != user) {
    throw Refusal("period zeiten " + std::to_string(id) + " changed meanwhile; try again");
  }
  const Row& period = rows.front();
  const auto old_in = period.Time("inTime");
  const auto old_out = period.Time("outTime");
  // A period whose user row no longer exists is still changed; its owner is then shown by id.
  const std::string owner =
      users.empty() ? "(no account " + std::to_string(user) + ")"
                    : EscapedText(users.front().TextOrEmpty("Name"));
  context.out << "Period zeiten " << id << " of " << owner << ": " << Describe(old_in, old_out)
              << ", " << period.TextOrEmpty("mins") << " minutes\n";

  // An omitted --in or --out keeps the stored value. So new_out is never empty while old_out is
  // set, and an edit cannot reopen a closed period.
  const std::optional<DateTime> new_in = in ? in : old_in;
  const std::optional<DateTime> new_out = out ? out : old_out;
  if (!new_in) throw Refusal("the period has no start; give --in");
  RefuseIfBad(connection, user, id, *new_in, new_out, context.now);
  // A period that stays open is stored with 0 minutes.
  const std::int64_t minutes = new_out ? Minutes(*new_in, *new_out) : 0;
  connection.Execute(kUpdatePeriod, {IsoDateTime(*new_in),
                                     new_out ? Param(IsoDateTime(*new_out)) : Param(std::monostate{}),
                                     minutes, id});
  context.out << "Now: " << Describe(new_in, new_out) << ", " << minutes << " minutes\n";
  // Closing an open period clocks the account out at the new end. Moving an open period's start
  // moves LastTime to it. Moving a closed period's end moves LastTime only while LastIn is 'G' and
  // LastTime still equals the old end.
  if (!old_out && new_out) {
    // The update counts rows only when LastIn was 'K', so the clock-out is announced only when the
    // account's state really changed.
    if (connection.Execute(kSetClockedOutAt, {IsoDateTime(*new_out), user}) > 0) {
      context.out << "Account " << owner << " is now clocked out.\n";
    }
  } else if (!old_out && new_in != old_in) {
    connection.Execute(kSetClockedInAt, {IsoDateTime(*new_in), user});
  } else if (old_out && new_out != old_out) {
    connection.Execute(kMoveLastBooking, {IsoDateTime(*new_out), user, IsoDateTime(*old_out)});
  }
}

void AddPeriod(AdminContext& context, const std::string& name, const DateTime& in,
               const DateTime& out) {
  Connection& connection = context.connection;
  Transaction transaction(connection);
  const auto users = connection.Select(kSelectUserByNameForUpdate, {name});
  if (users.empty()) throw Refusal(NoAccount(name));
  const std::int64_t user = Number(users.front(), "iduser");
  // There is no own row to leave out of the neighbour query yet, so 0 is passed in its place.
  RefuseIfBad(connection, user, 0, in, out, context.now);
  const std::int64_t minutes = Minutes(in, out);
  connection.Execute(kInsertClosedPeriod, {user, IsoDateTime(in), minutes, IsoDateTime(out)});
  context.out << "Added to " << EscapedText(users.front().TextOrEmpty("Name")) << ": "
              << Describe(in, out) << ", " << minutes << " minutes\n";
  transaction.Commit();
}

void DeletePeriod(AdminContext& context, std::int64_t id) {
  Connection& connection = context.connection;
  Transaction transaction(connection);
  const auto unlocked = connection.Select(kSelectPeriod, {id});
  if (unlocked.empty()) throw Refusal("there is no period zeiten " + std::to_string(id));
  const std::int64_t user = Number(unlocked.front(), "iduser");
  // The result is not needed; the select only takes the user row's lock before the period's, in
  // the same order as ChangePeriodTimes.
  connection.Select(kSelectUserByIdForUpdate, {user});
  const auto rows = connection.Select(kSelectPeriodForUpdate, {id});
  if (rows.empty()) throw Refusal("period zeiten " + std::to_string(id) + " is gone meanwhile");
  const auto in = rows.front().Time("inTime");
  const auto out = rows.front().Time("outTime");
  context.out << "Period zeiten " << id << ": " << Describe(in, out) << "\n";
  // The period is printed before this check, so the operator sees which open period was refused.
  if (!out) {
    throw Refusal("the period is open: end it first (edit-period " + std::to_string(id) +
                  " --out ... or close), so that the account is clocked out with it");
  }
  connection.Execute(kDeletePeriod, {id});
  context.out << "Deleted.\n";
  transaction.Commit();
}

}  // namespace stempeluhr::admin
