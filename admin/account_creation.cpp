#include "account_creation.h"

#include <cstdint>

#include "corrections.h"
#include "operator_text.h"
#include "security/input_limits.h"
#include "security/password_storage.h"
#include "security/random_text.h"
#include "security/utf8.h"
#include "shell/ascii.h"
#include "shell/settings.h"
#include "store/connection.h"
#include "store/database_error.h"
#include "store/statements.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

// Where the web program stores the client's address, the rows this tool
// writes name the tool: a reader of `user` or `jobs` sees where a row came
// from, which NULL would leave open.
constexpr char kOrigin[] = "stempeluhr-admin";

// Under the unique key of `Name`, whose collation ignores case.
constexpr char kSelectSameName[] =
    "SELECT `iduser`, `Name` FROM `user` WHERE `Name` = ? FOR UPDATE";
// Activated at once (RegisterTime, as `activate` sets it): the reset mail
// is only sent for an activated account, and opening its link proves the
// address as the activation link would.
constexpr char kInsertActivatedUser[] =
    "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `TotalTime`, `MailAdress`, "
    "`CreateIP`, `CreateTime`, `RegisterTime`) VALUES (?, ?, 'G', now(), 0, ?, ?, now(), now())";
constexpr char kSelectNewUser[] = "SELECT `iduser` FROM `user` WHERE `Name` = ?";

}  // namespace

std::optional<std::string> NewAccountRefusal(const std::string& name, const std::string& mail) {
  if (name.empty()) return "the name is empty";
  if (!IsValidUtf8(name)) return "the name is no UTF-8 text";
  if (ContainsAsciiControl(name)) return "the name holds control characters";
  if (Utf8Characters(name) > kNameLimit.max) {
    return "the name is longer than " + std::to_string(kNameLimit.max) + " characters";
  }
  if (mail.empty()) return "the mail address is empty";
  // Without its quotes or semicolons the address would be another mailbox,
  // so it is refused rather than screened (as the registration does).
  if (mail.find_first_of("'\";") != std::string::npos) {
    return "the mail address holds quotes or a semicolon";
  }
  if (!IsValidUtf8(mail)) return "the mail address is no UTF-8 text";
  if (ContainsAsciiControl(mail)) return "the mail address holds control characters";
  if (mail.find('@') == std::string::npos) return "the mail address has no \"@\"";
  if (Utf8Characters(mail) > kMailLimit.max) {
    return "the mail address is longer than " + std::to_string(kMailLimit.max) + " characters";
  }
  return std::nullopt;
}

void AddUser(AdminContext& context, const std::string& name, const std::string& mail) {
  if (const auto refusal = NewAccountRefusal(name, mail)) throw Refusal(*refusal);
  // Before the transaction: an Argon2id hash takes a while.
  const std::string stored = PasswordStorage(context.settings).Store(RandomHex(32));

  Transaction transaction(context.connection);
  const auto same = context.connection.Select(kSelectSameName, {name});
  if (!same.empty()) {
    throw Refusal("there is an account named \"" + EscapedText(same.front().TextOrEmpty("Name")) +
                  "\" already (user " + same.front().TextOrEmpty("iduser") + ")");
  }
  try {
    context.connection.Execute(kInsertActivatedUser, {name, stored, mail, std::string(kOrigin)});
  } catch (const DatabaseError& error) {
    // Registered through the web in the meantime.
    if (error.number() != kErrorDuplicateEntry) throw;
    throw Refusal("there is an account named \"" + EscapedText(name) + "\" already");
  }
  const std::int64_t id =
      std::stoll(context.connection.Select(kSelectNewUser, {name}).at(0).TextOrEmpty("iduser"));
  // The inquirer is the database login, as the web program writes its jobs.
  context.connection.Execute(kInsertJob, {context.settings.Get("db_user"), std::string(kOrigin), id,
                                          std::string(kJobPasswordReset)});
  RecordCorrection(context.connection, context.os_user,
                   {"add", "user", id, std::nullopt, "Name " + name + ", MailAdress " + mail});
  transaction.Commit();
  context.out << "Account " << EscapedText(name) << " (user " << id
              << ") created; a mail with a link to set the password is queued for "
              << EscapedText(mail) << " (valid 60 minutes once sent).\n";
}

}  // namespace stempeluhr::admin
