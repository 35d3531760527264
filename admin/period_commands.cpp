/*
 * Lists the open periods for the operator and closes an account's open periods at a given time.
 * ClosePeriod locks the named account in a transaction; CloseOpenPeriods locks its open periods,
 * checks each against the close time with CloseTimeRefusal before changing any, then closes each
 * with its minutes, records every change with RecordCorrection, and sets the account to clocked
 * out only when its state was "K". Commit follows only when nothing threw.
 */
#include "period_commands.h"

#include <vector>

#include "corrections.h"
#include "operator_text.h"
#include "store/connection.h"
#include "store/local_time.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

// Read in this order from the key `open_periods` (`outTime`, `inTime`, and
// the row id InnoDB appends): only the open rows, no sort.
constexpr char kSelectOpenPeriods[] =
    "SELECT z.`idzeiten`, z.`iduser`, z.`inTime`, u.`Name` FROM `zeiten` z "
    "LEFT JOIN `user` u ON u.`iduser` = z.`iduser` WHERE z.`outTime` IS NULL "
    "ORDER BY z.`inTime`, z.`idzeiten`";
// FOR UPDATE locks the account row until the transaction ends, so its LastIn and LastTime cannot
// change between this read and the update.
constexpr char kSelectUserForUpdate[] =
    "SELECT `iduser`, `Name`, `LastIn`, `LastTime` FROM `user` WHERE `Name` = ? FOR UPDATE";
constexpr char kSelectOpenOfUserForUpdate[] =
    "SELECT `idzeiten`, `inTime`, `mins` FROM `zeiten` "
    "WHERE `iduser` = ? AND `outTime` IS NULL ORDER BY `inTime` FOR UPDATE";
// The outTime IS NULL condition leaves a period closed in the meantime untouched.
constexpr char kClosePeriod[] =
    "UPDATE `zeiten` SET `outTime` = ?, `mins` = ? WHERE `idzeiten` = ? AND `outTime` IS NULL";
// Changes the account only while it is still in state 'K'.
constexpr char kSetClockedOutAt[] =
    "UPDATE `user` SET `LastIn` = 'G', `LastTime` = ? WHERE `iduser` = ? AND `LastIn` = 'K'";

// An empty or non-numeric value makes std::stoll throw std::invalid_argument.
std::int64_t Number(const Row& row, std::string_view column) {
  return std::stoll(row.TextOrEmpty(column));
}

}  // namespace

void ListOpenPeriods(AdminContext& context) {
  // The first row is the heading, so a size of 1 below means no open period.
  std::vector<std::vector<std::string>> table = {{"NAME", "SINCE", "AGE", "ROW"}};
  for (const Row& row : context.connection.Select(kSelectOpenPeriods, {})) {
    const auto in = row.Time("inTime");
    const auto stored_name = row.Text("Name");
    // The LEFT JOIN leaves Name empty for a period whose account is gone; the account number is
    // shown instead.
    const std::string name =
        stored_name ? EscapedText(*stored_name) : "(no account " + row.TextOrEmpty("iduser") + ")";
    // A start later than now gives a negative age, which AgeText writes as "in the future".
    table.push_back({name, IsoMinuteOr(in, "(no start)"),
                     in ? AgeText(context.now - LocalTimeOf(*in)) : "",
                     "zeiten " + row.TextOrEmpty("idzeiten")});
  }
  if (table.size() == 1) {
    context.out << "No open periods.\n";
    return;
  }
  context.out << TextTable(table);
}

std::optional<std::string> CloseTimeRefusal(const DateTime& start, const DateTime& at,
                                            std::time_t now) {
  const std::time_t when = LocalTimeOf(at);
  // A wall time the clock skipped converts to an instant that reads back as a different local
  // time, so the round trip differs from `at`.
  if (LocalDateTime(when) != at) {
    return IsoMinute(at) +
           " does not exist here: the clock skipped it at the change to summer time";
  }
  // Compared in seconds: a close equal to the start passes and gives 0 minutes.
  if (when < LocalTimeOf(start)) {
    return IsoMinute(at) + " lies before the period's start " + IsoMinute(start);
  }
  if (when > now) return IsoMinute(at) + " lies in the future";
  return std::nullopt;
}

void ClosePeriod(AdminContext& context, const std::string& name, const DateTime& at) {
  Transaction transaction(context.connection);
  const auto users = context.connection.Select(kSelectUserForUpdate, {name});
  if (users.empty()) throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
  CloseOpenPeriods(context, users.front(), at, "close");
  transaction.Commit();
}

void CloseOpenPeriods(AdminContext& context, const Row& user, const DateTime& at,
                      const std::string& command) {
  Connection& connection = context.connection;
  const std::string shown_name = EscapedText(user.TextOrEmpty("Name"));
  const std::int64_t user_id = Number(user, "iduser");
  const std::string state = user.TextOrEmpty("LastIn");
  const auto last_time = user.Time("LastTime");

  const auto periods = connection.Select(kSelectOpenOfUserForUpdate, {user_id});
  if (periods.empty()) {
    throw Refusal(shown_name + " has no open period (state " + EscapedText(state) + ")");
  }
  // Shown before anything changes, so the operator sees what is closed.
  context.out << "Account " << shown_name << " (user " << user_id << "), state "
              << EscapedText(state) << " since " << IsoMinuteOr(last_time, "-") << "\n";
  // The first pass only checks, so a refusal for any period leaves every period still open.
  for (const Row& period : periods) {
    const auto in = period.Time("inTime");
    context.out << "Open period: zeiten " << period.TextOrEmpty("idzeiten") << ", Kommen "
                << IsoMinuteOr(in, "(none)") << "\n";
    if (!in) {
      throw Refusal("zeiten " + period.TextOrEmpty("idzeiten") +
                    " has no start time; correct it in the database");
    }
    if (const auto refusal = CloseTimeRefusal(*in, at, context.now)) throw Refusal(*refusal);
  }

  for (const Row& period : periods) {
    // The first pass refused any period without a start, so the value is present here.
    const DateTime in = *period.Time("inTime");
    // The division drops a partial minute: 28,770 seconds give 479 minutes.
    const std::int64_t minutes = ElapsedSeconds(in, at) / 60;
    const std::int64_t id = Number(period, "idzeiten");
    connection.Execute(kClosePeriod, {IsoDateTime(at), minutes, id});
    // The trail holds the old and new outTime and minutes, so the change can be traced to the
    // operating-system user.
    RecordCorrection(connection, context.os_user,
                     {command, "zeiten", id, "outTime NULL, mins " + period.TextOrEmpty("mins"),
                      "outTime " + IsoDateTime(at) + ", mins " + std::to_string(minutes)});
    context.out << "Closed zeiten " << id << ": Kommen " << IsoMinute(in) << ", Gehen "
                << IsoMinute(at) << ", " << minutes << " minutes\n";
  }
  // Only state "K" becomes "G"; any other state is reported and kept, and the old LastTime is
  // recorded as NULL when it had none.
  if (state == "K") {
    connection.Execute(kSetClockedOutAt, {IsoDateTime(at), user_id});
    RecordCorrection(connection, context.os_user,
                     {command, "user", user_id,
                      "LastIn K, LastTime " + (last_time ? IsoDateTime(*last_time) : "NULL"),
                      "LastIn G, LastTime " + IsoDateTime(at)});
    context.out << "Account " << shown_name << " is now clocked out.\n";
  } else {
    context.out << "Account state " << EscapedText(state)
                << " left as it is (it was not clocked in).\n";
  }
}

}  // namespace stempeluhr::admin
