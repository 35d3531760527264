#include "account_commands.h"

#include <vector>

#include "corrections.h"
#include "operator_text.h"
#include "security/password_block.h"
#include "security/password_cipher.h"
#include "security/password_storage.h"
#include "security/screening.h"
#include "shell/settings.h"
#include "store/connection.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

// The last booking is the later of a user's latest start and latest end.
// Each maximum per user is one step into an index that begins with `iduser`
// (`user_periods`, `user_open`; "Using index for group-by"), so the listing
// does not grow with the years of periods. A subquery per user over its
// periods read every period's row: minutes for a large firm.
constexpr char kSelectUsers[] =
    "SELECT u.`iduser`, u.`Name`, u.`LastIn`, u.`LastTime`, u.`MailAdress`, u.`DeactivatedAt`, "
    "GREATEST(s.`lastIn`, COALESCE(e.`lastOut`, s.`lastIn`)) AS `lastBooking` FROM `user` u "
    "LEFT JOIN (SELECT `iduser`, MAX(`inTime`) AS `lastIn` FROM `zeiten` GROUP BY `iduser`) s "
    "ON s.`iduser` = u.`iduser` "
    "LEFT JOIN (SELECT `iduser`, MAX(`outTime`) AS `lastOut` FROM `zeiten` GROUP BY `iduser`) e "
    "ON e.`iduser` = u.`iduser` ORDER BY u.`Name`";
constexpr char kSelectUserForUpdate[] =
    "SELECT `iduser`, `Name`, `LastIn`, `LastTime`, `MailAdress`, `pwd`, `DeactivatedAt` "
    "FROM `user` WHERE `Name` = ? FOR UPDATE";
constexpr char kSelectPasswordsForUpdate[] =
    "SELECT `iduser`, `Name`, `pwd` FROM `user` ORDER BY `iduser` FOR UPDATE";
constexpr char kActivate[] =
    "UPDATE `user` SET `LastIn` = 'G', `RegisterTime` = now() WHERE `iduser` = ? AND `LastIn` = "
    "'Z'";
// A new password ends the account's visits, spends its reset links and a
// change of the mail address still waiting for confirmation, as when the
// owner sets one: both counters are signed into those identifiers.
constexpr char kSetPassword[] =
    "UPDATE `user` SET `pwd` = ?, `SessionCounter` = `SessionCounter` + 1, "
    "`PasswordChanges` = `PasswordChanges` + 1, `NewMailAdress` = NULL WHERE `iduser` = ?";
// The same password under another key: visits go on. (A reset link is bound
// to the stored form too and is spent all the same.)
constexpr char kReencryptPassword[] = "UPDATE `user` SET `pwd` = ? WHERE `iduser` = ?";

// The `pwd` column's width.
constexpr std::size_t kStoredPasswordMax = 255;

std::string LetterText(const Row& user) {
  const std::string state = user.TextOrEmpty("LastIn");
  if (state == "Z") return "not activated";
  if (state == "G") return "clocked out";
  if (state == "K") return "clocked in since " + IsoMinuteOr(user.Time("LastTime"), "?");
  return "unknown state \"" + EscapedText(state) + "\"";
}

// The state letter's meaning, and the day of a deactivation after it.
std::string StateText(const Row& user) {
  const auto deactivated = user.Time("DeactivatedAt");
  if (!deactivated) return LetterText(user);
  return LetterText(user) + " (deactivated " + IsoMinute(*deactivated).substr(0, 10) + ")";
}

std::int64_t UserId(const Row& user) { return std::stoll(user.TextOrEmpty("iduser")); }

// The account row, locked until the transaction ends, shown to the operator.
Row LockedUser(AdminContext& context, const std::string& name) {
  auto users = context.connection.Select(kSelectUserForUpdate, {name});
  if (users.empty()) throw Refusal("there is no account named \"" + EscapedText(name) + "\"");
  const Row& user = users.front();
  context.out << "Account " << EscapedText(user.TextOrEmpty("Name")) << " (user " << UserId(user)
              << "): " << StateText(user) << ", mail "
              << EscapedText(user.TextOrEmpty("MailAdress")) << "\n";
  return std::move(users.front());
}

}  // namespace

void ListUsers(AdminContext& context) {
  std::vector<std::vector<std::string>> table = {{"NAME", "STATE", "LAST BOOKING", "MAIL"}};
  for (const Row& user : context.connection.Select(kSelectUsers, {})) {
    table.push_back({EscapedText(user.TextOrEmpty("Name")), StateText(user),
                     IsoMinuteOr(user.Time("lastBooking"), "-"),
                     EscapedText(user.TextOrEmpty("MailAdress"))});
  }
  if (table.size() == 1) {
    context.out << "No accounts.\n";
    return;
  }
  context.out << TextTable(table);
}

void ActivateUser(AdminContext& context, const std::string& name) {
  Transaction transaction(context.connection);
  const Row user = LockedUser(context, name);
  if (user.TextOrEmpty("LastIn") != "Z") {
    throw Refusal(EscapedText(user.TextOrEmpty("Name")) + " is already activated");
  }
  const std::int64_t id = UserId(user);
  context.connection.Execute(kActivate, {id});
  RecordCorrection(context.connection, context.os_user,
                   {"activate", "user", id, "LastIn Z", "LastIn G"});
  transaction.Commit();
  context.out << "Account " << EscapedText(user.TextOrEmpty("Name")) << " is activated.\n";
}

std::optional<std::string> PasswordRefusal(const std::string& trimmed_password) {
  if (trimmed_password.empty()) return "the new password is empty";
  // Stored: hex of a 4-byte length, the password and zero fill to whole blocks.
  const std::size_t blocks =
      (4 + trimmed_password.size() + kPasswordBlockSize - 1) / kPasswordBlockSize;
  if (2 * blocks * kPasswordBlockSize > kStoredPasswordMax) {
    return "the new password is too long (at most 116 bytes)";
  }
  return std::nullopt;
}

std::optional<std::string> KeyRefusal(const std::string& trimmed_key,
                                      const std::string& current_key) {
  if (trimmed_key.empty()) return "the new key is empty";
  if (trimmed_key.size() > kPasswordKeyMaxBytes) {
    return "the new key is longer than " + std::to_string(kPasswordKeyMaxBytes) +
           " bytes; only that many would count";
  }
  if (trimmed_key == current_key) return "the new key is the current password_key";
  return std::nullopt;
}

void SetPassword(AdminContext& context, const std::string& name, const SecretReader& ask) {
  // The account is looked at before the password is asked for, and locked
  // only afterwards: nothing waits on the operator's typing.
  {
    Transaction look(context.connection);
    LockedUser(context, name);
  }
  const auto typed = ask();
  if (!typed) throw Refusal("no new password given on standard input");
  const std::string password = Trimmed(*typed);
  if (const auto refusal = PasswordRefusal(password)) throw Refusal(*refusal);
  const std::string stored = PasswordStorage(context.settings).Store(password);

  Transaction transaction(context.connection);
  auto users = context.connection.Select(kSelectUserForUpdate, {name});
  if (users.empty()) {
    throw Refusal("the account \"" + EscapedText(name) + "\" went away meanwhile");
  }
  const std::int64_t id = UserId(users.front());
  context.connection.Execute(kSetPassword, {stored, id});
  RecordCorrection(context.connection, context.os_user,
                   {"set-password", "user", id, "(password)", "(new password)"});
  transaction.Commit();
  context.out << "The password of " << EscapedText(users.front().TextOrEmpty("Name"))
              << " is changed.\n";
}

void Rekey(AdminContext& context, const SecretReader& ask) {
  const std::string& current_key = context.settings.Get("password_key");
  const auto typed = ask();
  if (!typed) throw Refusal("no new key given on standard input");
  const std::string key = Trimmed(*typed);
  if (const auto refusal = KeyRefusal(key, current_key)) throw Refusal(*refusal);

  // Each key's schedule is derived once for all rows.
  PasswordCipher current(current_key);
  PasswordCipher next(key);
  Transaction transaction(context.connection);
  struct Change {
    std::int64_t id;
    std::string name, stored;
  };
  std::vector<Change> changes;
  std::size_t hashed = 0;
  for (const Row& user : context.connection.Select(kSelectPasswordsForUpdate, {})) {
    const std::string old_stored = user.TextOrEmpty("pwd");
    const std::int64_t id = UserId(user);
    context.out << "user " << id << " " << EscapedText(user.TextOrEmpty("Name")) << ": ";
    if (old_stored.empty()) {
      context.out << "no stored password, left as it is\n";
      continue;
    }
    // A hash does not depend on password_key.
    if (IsPasswordHash(old_stored)) {
      context.out << "hashed, left as it is\n";
      ++hashed;
      continue;
    }
    std::string password;
    try {
      password = current.Decrypt(old_stored);
    } catch (const std::exception&) {
      context.out << "unreadable\n";
      throw Refusal("the stored password of " + EscapedText(user.TextOrEmpty("Name")) + " (user " +
                    std::to_string(id) +
                    ") cannot be read with the current password_key; nothing was changed");
    }
    std::string stored = next.Encrypt(password);
    if (stored.size() > kStoredPasswordMax || next.Decrypt(stored) != password) {
      throw Refusal("the password of user " + std::to_string(id) +
                    " cannot be stored under the new key; nothing was changed");
    }
    context.out << "re-encrypting\n";
    changes.push_back({id, user.TextOrEmpty("Name"), std::move(stored)});
  }
  for (const Change& change : changes) {
    context.connection.Execute(kReencryptPassword, {change.stored, change.id});
    RecordCorrection(context.connection, context.os_user,
                     {"rekey", "user", change.id, "(password under the old key)",
                      "(password under the new key)"});
  }
  transaction.Commit();
  context.out << changes.size() << " stored passwords are now encrypted with the new key.\n";
  if (hashed > 0) {
    context.out << hashed << " hashed passwords were left as they are (a hash needs no key).\n";
  }
  // The file the key came from: the program's settings file, which the web
  // program reads too (the operator's own file may not hold the key).
  context.out << "Now set password_key in " << context.settings.PathOf("password_key")
              << " to the new key: until then "
              << (hashed > 0 ? "only accounts with a hashed password" : "nobody")
              << " can log in.\n";
}

}  // namespace stempeluhr::admin
