/*
 * Locks an account's row by name in one transaction, then either marks it deactivated or clears
 * that mark, and records the change in `corrections`. The row is read FOR UPDATE before any check,
 * so another transaction that locks the same row waits until the commit. Deactivation may first
 * close the open period through CloseOpenPeriods, which prints the account itself. Otherwise
 * Header prints it.
 */
#include "account_deactivation.h"

#include "corrections.h"
#include "operator_text.h"
#include "period_commands.h"
#include "store/connection.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

constexpr char kSelectUserForUpdate[] =
    "SELECT `iduser`, `Name`, `LastIn`, `LastTime`, `DeactivatedAt` FROM `user` "
    "WHERE `Name` = ? FOR UPDATE";
// Raising SessionCounter spends every identifier signed with the old count, so the account's
// visits end at once.
constexpr char kDeactivate[] =
    "UPDATE `user` SET `DeactivatedAt` = now(), `SessionCounter` = `SessionCounter` + 1 "
    "WHERE `iduser` = ?";
// Used to read the stored DeactivatedAt back after kDeactivate, so the record holds the server's
// now() rather than the tool's clock.
constexpr char kSelectDeactivatedAt[] = "SELECT `DeactivatedAt` FROM `user` WHERE `iduser` = ?";
constexpr char kReactivate[] = "UPDATE `user` SET `DeactivatedAt` = NULL WHERE `iduser` = ?";

// The account row, locked until the transaction ends.
Row LockedUser(AdminContext& context, const std::string& name) {
  auto users = context.connection.Select(kSelectUserForUpdate, {name});
  if (users.empty()) throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
  return std::move(users.front());
}

// Used when nothing else prints the account: its name, id, state letter and the time of its last
// change, for example "Account anna (user 17), state G since 2024-03-01 08:00".
std::string Header(const Row& user) {
  return "Account " + EscapedText(user.TextOrEmpty("Name")) + " (user " +
         user.TextOrEmpty("iduser") + "), state " + user.TextOrEmpty("LastIn") + " since " +
         IsoMinuteOr(user.Time("LastTime"), "-");
}

}  // namespace

void DeactivateUser(AdminContext& context, const std::string& name,
                    const std::optional<DateTime>& close_at) {
  Transaction transaction(context.connection);
  const Row user = LockedUser(context, name);
  const std::string shown = EscapedText(user.TextOrEmpty("Name"));
  // An account that is already deactivated is refused, so its first DeactivatedAt is kept and not
  // moved to now.
  if (const auto since = user.Time("DeactivatedAt")) {
    throw Refusal(shown + " is already deactivated (since " + IsoMinute(*since) + ")");
  }
  if (close_at) {
    // Prints the account and the periods it closes.
    CloseOpenPeriods(context, user, *close_at, "deactivate");
  } else if (user.TextOrEmpty("LastIn") == "K") {
    // Left open, the period would run on in every hours list and export
    // with nobody left to end it.
    throw Refusal(shown + " is clocked in since " + IsoMinuteOr(user.Time("LastTime"), "?") +
                  "; give --at \"YYYY-MM-DD HH:MM\" to close the open period first");
  } else {
    context.out << Header(user) << "\n";
  }
  // The update and the read-back below run in this transaction, so the dereference at the
  // read-back finds the value just set.
  const std::int64_t id = std::stoll(user.TextOrEmpty("iduser"));
  context.connection.Execute(kDeactivate, {id});
  const auto rows = context.connection.Select(kSelectDeactivatedAt, {id});
  const std::string at = IsoDateTime(*rows.at(0).Time("DeactivatedAt"));
  RecordCorrection(context.connection, context.os_user,
                   {"deactivate", "user", id, "DeactivatedAt NULL", "DeactivatedAt " + at});
  transaction.Commit();
  context.out << "Account " << shown
              << " is deactivated: it cannot log in, and its visits have ended.\n";
}

void ReactivateUser(AdminContext& context, const std::string& name) {
  Transaction transaction(context.connection);
  const Row user = LockedUser(context, name);
  const auto since = user.Time("DeactivatedAt");
  // Clearing an empty mark would only add a meaningless record, so it is refused.
  if (!since) throw Refusal(EscapedText(user.TextOrEmpty("Name")) + " is not deactivated");
  context.out << Header(user) << ", deactivated " << IsoMinute(*since) << "\n";
  const std::int64_t id = std::stoll(user.TextOrEmpty("iduser"));
  context.connection.Execute(kReactivate, {id});
  // The old value recorded is the DeactivatedAt read under the lock, the one this update clears.
  RecordCorrection(
      context.connection, context.os_user,
      {"reactivate", "user", id, "DeactivatedAt " + IsoDateTime(*since), "DeactivatedAt NULL"});
  transaction.Commit();
  context.out << "Account " << EscapedText(user.TextOrEmpty("Name")) << " is active again.\n";
}

}  // namespace stempeluhr::admin
