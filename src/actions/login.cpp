#include "actions/login.h"

#include <ctime>

#include "actions/attempt_throttle.h"
#include "actions/clock_page.h"
#include "actions/visit.h"
#include "security/input_limits.h"
#include "security/password_storage.h"
#include "security/screening.h"
#include "security/session_id.h"
#include "shell/html_escape.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/statements.h"

namespace stempeluhr {

Answer LogIn(const RequestContext& context) {
  const std::string typed_name = context.Fields().Value("usertxt");
  const std::string typed_password = context.Fields().Value("passtxt");
  // A name or password that no registration could have stored is refused
  // before the database sees it.
  if (auto refusal = InputRefusal(
          {{Trimmed(typed_name), kNameLimit}, {Trimmed(typed_password), kPasswordLimit}})) {
    return context.Page("redo.html", {*refusal});
  }
  const std::vector<std::string> names = TypedThenScreenedForms(typed_name);
  const std::vector<std::string> passwords = TypedThenScreenedForms(typed_password);

  Connection& connection = context.database.KeptConnection();
  // Guessing is slowed: an address or account with too many failed logins
  // is refused for a while, even with the right password. The count lives
  // in the database, shared by every process and node.
  AttemptThrottle throttle(context, connection, AttemptKind::kLogin);
  PasswordStorage& storage = context.secrets.password_storage();
  std::optional<std::int64_t> known;
  std::optional<Row> user;
  std::string matched_password;
  bool needs_restore = false;
  for (const std::string& name : names) {
    // The row comes with the counts of failed logins for the account and the
    // client address.
    std::vector<Row> rows = connection.Select(kSelectUserForLogin, {throttle.address(), name});
    if (rows.empty()) continue;
    if (auto pause = throttle.AddressPauseOf(rows.front())) {
      return context.Page("redo.html", {*pause});
    }
    known = StrToInt(rows.front().TextOrEmpty("iduser"));
    if (auto pause = throttle.AccountPauseOf(rows.front())) {
      return context.Page("redo.html", {*pause});
    }
    const std::string stored = rows.front().TextOrEmpty("pwd");
    for (const std::string& password : passwords) {
      const PasswordCheck check = storage.Matches(stored, password);
      if (!check.match) continue;
      user = std::move(rows.front());
      matched_password = password;
      needs_restore = check.needs_restore;
      break;
    }
    if (user) break;
  }
  // An unknown name: only the address can be paused.
  if (!known) {
    if (auto pause = throttle.AddressPause()) return context.Page("redo.html", {*pause});
  }
  if (!user) throttle.Record(known);
  if (!known) return context.Page("redo.html", {"Unbekannter Benutzer!"});
  if (!user) return context.Page("redo.html", {"Falsches PWD"});
  const Row& row = *user;
  const std::int64_t user_number = StrToInt(row.TextOrEmpty("iduser"));
  throttle.ClearAccount(user_number);
  // Only after the password check: the answer tells nobody without it
  // that the account exists and is closed.
  if (IsDeactivated(row)) return context.Page("redo.html", {kAccountDeactivated});
  const std::string state = row.TextOrEmpty("LastIn");
  // Two identifiers, both spent by the next event that changes the account
  // (they sign its session counter): one that books the clock event, and one
  // for the other pages of the visit, which cannot book.
  const std::time_t now = std::time(nullptr);
  const std::string clock_identifier =
      IssueIdentifier(context, row, IdentifierPurpose::kClock, now);
  const std::string view_identifier = IssueIdentifier(context, row, IdentifierPurpose::kView, now);

  if (state == "Z") {
    return context.Page("redo.html",
                        {"Account nicht aktiviert. Bitte<BR>nutzen Sie den Link der Mail"});
  }
  // With password_storage = argon2id, a row still in the cipher form or
  // hashed with weaker parameters is stored in the configured form now, the
  // one moment the plain password is at hand. Only while the row holds what
  // was checked: a password changed meanwhile is not overwritten.
  if (needs_restore) {
    connection.Execute(kRestorePassword,
                       {storage.Store(matched_password), user_number, row.TextOrEmpty("pwd")});
  }
  return ClockPage(context, typed_name, row, clock_identifier, view_identifier);
}

}  // namespace stempeluhr
