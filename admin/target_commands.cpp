/*
 * Parses an operator's weekly hours into minutes and stores a person's weekly target from a given
 * day on in table targets. SetTarget works in one transaction: it locks the person's user row,
 * looks for a target starting that same day, then inserts a new one or updates the existing one.
 * It records the change through RecordCorrection and prints the person's whole target history
 * before committing. When that day already holds the same minutes, it prints that nothing changed
 * and returns before recording or committing. Callers parse the text with ParseWeeklyHours first
 * and pass the minutes to SetTarget.
 */
#include "target_commands.h"

#include "corrections.h"
#include "hours/stored_targets.h"
#include "hours/target_hours.h"
#include "operator_text.h"
#include "shell/ascii.h"
#include "store/connection.h"
#include "store/local_time.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

// The person's row is locked, as every change of a person's data locks it,
// so that two operators' set-target of one day follow each other.
constexpr char kSelectUserByNameForUpdate[] =
    "SELECT `iduser`, `Name` FROM `user` WHERE `Name` = ? FOR UPDATE";
// Finds a target starting exactly on the day; SetTarget replaces that one instead of adding a
// second beside it.
constexpr char kSelectTargetOfDay[] =
    "SELECT `idtarget`, `weeklyMinutes` FROM `targets` WHERE `iduser` = ? AND `validFrom` = ?";
constexpr char kInsertTarget[] =
    "INSERT INTO `targets` (`iduser`, `validFrom`, `weeklyMinutes`, `createdAt`) "
    "VALUES (?, ?, ?, now())";
constexpr char kUpdateTarget[] = "UPDATE `targets` SET `weeklyMinutes` = ? WHERE `idtarget` = ?";

// Keeps the first ten characters of IsoMinute, the date part as in "2026-03-16", dropping the
// time.
std::string IsoDay(const DateTime& day) { return IsoMinute(day).substr(0, 10); }

// "38,5 hours a week from 2026-03-16", as the trail keeps it.
std::string TargetText(std::int64_t weekly_minutes, const DateTime& from) {
  return WeeklyHoursText(weekly_minutes) + " hours a week from " + IsoDay(from);
}

}  // namespace

std::optional<std::int64_t> ParseWeeklyHours(std::string_view text) {
  // A comma or a point separates the decimals; with neither, comma is npos and substr(0, npos)
  // keeps the whole text.
  const std::size_t comma = text.find_first_of(",.");
  const std::string_view whole = text.substr(0, comma);
  const std::string_view decimals =
      comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  int hours = 0, fraction = 0;
  // One or two digits of whole hours, all of which ReadDigits must accept; "", "100" or "4a" are
  // refused.
  if (whole.empty() || whole.size() > 2 || !ReadDigits(whole, 0, whole.size(), hours)) {
    return std::nullopt;
  }
  // A separator needs one or two decimal digits after it, so "38," and "38,125" are refused.
  if (comma != std::string_view::npos && (decimals.empty() || decimals.size() > 2 ||
                                          !ReadDigits(decimals, 0, decimals.size(), fraction))) {
    return std::nullopt;
  }
  // One decimal counts tenths: "38,5" reads fraction 5 and becomes 50 hundredths, while "7,25"
  // stays 25.
  const int hundredths = decimals.size() == 1 ? fraction * 10 : fraction;
  // A hundredth of an hour is 0.6 minutes: only multiples of 5 are whole.
  if (hundredths * 60 % 100 != 0) return std::nullopt;
  // Example: "38,5" gives 38*60 + 50*60/100 = 2280 + 30 = 2310 minutes; "7,25" gives 420 + 15 =
  // 435.
  const std::int64_t minutes = hours * 60 + hundredths * 60 / 100;
  // 80 hours (4800 minutes) still passes; "80,05" gives 4803 and is refused.
  if (minutes > kMaxWeeklyMinutes) return std::nullopt;
  return minutes;
}

void SetTarget(AdminContext& context, const std::string& name, std::int64_t weekly_minutes,
               const std::optional<DateTime>& from) {
  Connection& connection = context.connection;
  // Without a day the target starts today in local time; the time is zeroed so that validFrom
  // matches the day lookup below.
  DateTime day = from.value_or(LocalDateTime(context.now));
  day.hour = day.minute = day.second = 0;
  Transaction transaction(connection);
  const auto users = connection.Select(kSelectUserByNameForUpdate, {name});
  if (users.empty()) throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
  const std::int64_t user = std::stoll(users.front().TextOrEmpty("iduser"));
  const std::string shown_name = EscapedText(users.front().TextOrEmpty("Name"));
  const auto same_day = connection.Select(kSelectTargetOfDay, {user, IsoDay(day)});
  // Row 0 and the missing old value are filled in below: a new row gets its id after the insert,
  // and a replaced row gets its old target.
  Correction correction{"set-target", "targets", 0, std::nullopt, TargetText(weekly_minutes, day)};
  if (same_day.empty()) {
    connection.Execute(kInsertTarget, {user, IsoDay(day), weekly_minutes});
    // Reads the new id back through the same day lookup, which now finds the inserted row.
    correction.row = std::stoll(
        connection.Select(kSelectTargetOfDay, {user, IsoDay(day)}).at(0).TextOrEmpty("idtarget"));
    context.out << "Target of " << shown_name << ": " << *correction.new_value << "\n";
  } else {
    correction.row = std::stoll(same_day.front().TextOrEmpty("idtarget"));
    const std::int64_t before = std::stoll(same_day.front().TextOrEmpty("weeklyMinutes"));
    correction.old_value = TargetText(before, day);
    // Same minutes on the same day: nothing is written, nothing goes to corrections, and Commit is
    // not reached.
    if (before == weekly_minutes) {
      context.out << "Target of " << shown_name << " unchanged: " << *correction.new_value << "\n";
      return;
    }
    connection.Execute(kUpdateTarget, {weekly_minutes, correction.row});
    context.out << "Target of " << shown_name << ": " << *correction.old_value << " -> "
                << *correction.new_value << "\n";
  }
  // Written in the same transaction as the target itself, so the change and its trail entry commit
  // together.
  RecordCorrection(connection, context.os_user, correction);
  std::vector<std::vector<std::string>> table = {{"FROM", "HOURS A WEEK"}};
  // Read after the write, so the printed history already shows the new or changed target.
  for (const WeeklyTarget& target : LoadTargets(connection, user)) {
    table.push_back({IsoDay(target.from), WeeklyHoursText(target.weekly_minutes)});
  }
  context.out << TextTable(table);
  transaction.Commit();
}

}  // namespace stempeluhr::admin
