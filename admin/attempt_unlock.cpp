#include "attempt_unlock.h"

#include "corrections.h"
#include "operator_text.h"
#include "store/connection.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

constexpr char kSelectUser[] = "SELECT `iduser`, `Name` FROM `user` WHERE `Name` = ?";
// The kinds as the web program counts them (actions/attempt_throttle.cpp):
// an account by its number in decimal, an address as it was counted.
constexpr char kSumAttempts[] =
    "SELECT IFNULL(SUM(`attempts`), 0) AS `attempts` FROM `throttle_attempts` "
    "WHERE `kind` IN (?, ?) AND `subject` = ? FOR UPDATE";
constexpr char kDeleteAttempts[] =
    "DELETE FROM `throttle_attempts` WHERE `kind` IN (?, ?) AND `subject` = ?";

// Removes the counted attempts of the two kinds for `subject`; how many
// attempts they held.
std::uint64_t RemoveAttempts(AdminContext& context, const char* login_kind,
                             const char* reset_kind, const std::string& subject) {
  const std::vector<Param> params{std::string(login_kind), std::string(reset_kind), subject};
  const auto sums = context.connection.Select(kSumAttempts, params);
  const std::uint64_t attempts = std::stoull(sums.front().TextOrEmpty("attempts"));
  context.connection.Execute(kDeleteAttempts, params);
  return attempts;
}

// `corrections`.`oldValue` holds 255 characters; bytes are a safe bound.
// Only an address longer than any real one is cut, and never inside a UTF-8
// character.
std::string RecordText(std::string text) {
  constexpr std::size_t kColumnLength = 255;
  if (text.size() <= kColumnLength) return text;
  std::size_t end = kColumnLength;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string AttemptsText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " attempt" : " attempts");
}

}  // namespace

void UnlockAccount(AdminContext& context, const std::string& name) {
  Transaction transaction(context.connection);
  const auto users = context.connection.Select(kSelectUser, {name});
  if (users.empty()) throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
  const std::string id_text = users.front().TextOrEmpty("iduser");
  const std::int64_t id = std::stoll(id_text);
  const std::string account =
      "Account " + EscapedText(users.front().TextOrEmpty("Name")) + " (user " + id_text + ")";
  const std::uint64_t removed =
      RemoveAttempts(context, "login-account", "reset-account", id_text);
  if (removed == 0) {
    context.out << account << " has no counted sign-in attempts; nothing to remove.\n";
    return;
  }
  RecordCorrection(context.connection, context.os_user,
                   {"unlock", "throttle_attempts", id, AttemptsText(removed), std::nullopt});
  transaction.Commit();
  context.out << account << ": removed " << AttemptsText(removed)
              << " (failed logins and password reset requests).\n";
}

void UnlockAddress(AdminContext& context, const std::string& address) {
  Transaction transaction(context.connection);
  const std::uint64_t removed =
      RemoveAttempts(context, "login-address", "reset-address", address);
  if (removed == 0) {
    context.out << "Client address " << EscapedText(address)
                << " has no counted sign-in attempts; nothing to remove.\n";
    return;
  }
  // No row of its own: the address goes into the record's text.
  RecordCorrection(context.connection, context.os_user,
                   {"unlock", "throttle_attempts", 0,
                    RecordText(AttemptsText(removed) + " of " + address), std::nullopt});
  transaction.Commit();
  context.out << "Client address " << EscapedText(address) << ": removed " << AttemptsText(removed)
              << " (failed logins and password reset requests).\n";
}

}  // namespace stempeluhr::admin
