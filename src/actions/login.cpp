#include "actions/login.h"

#include <ctime>

#include "security/input_limits.h"
#include "security/password_storage.h"
#include "security/screening.h"
#include "security/session_id.h"
#include "shell/html_escape.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

// A typed text, then (when it differs) the form the registration stored:
// registration removes quotes and semicolons, so "Kaffee;2026" is stored as
// "Kaffee2026" and must still work when typed as chosen.
std::vector<std::string> TypedThenScreened(const std::string& typed) {
  std::vector<std::string> forms{Trimmed(typed)};
  std::string screened = Trimmed(WithoutScreenedCharacters(typed));
  if (screened != forms.front()) forms.push_back(std::move(screened));
  return forms;
}

}  // namespace

Answer LogIn(const RequestContext& context) {
  const std::string typed_name = context.Fields().Value("usertxt");
  const std::string typed_password = context.Fields().Value("passtxt");
  // A name or password that no registration could have stored is refused
  // before the database sees it.
  if (auto refusal = InputRefusal(
          {{Trimmed(typed_name), kNameLimit}, {Trimmed(typed_password), kPasswordLimit}})) {
    return context.Page("redo.html", {*refusal});
  }
  const std::vector<std::string> names = TypedThenScreened(typed_name);
  const std::vector<std::string> passwords = TypedThenScreened(typed_password);

  Connection& connection = context.database.KeptConnection();
  PasswordStorage& storage = context.secrets.password_storage();
  bool known = false;
  std::optional<Row> user;
  std::string matched_password;
  bool needs_restore = false;
  for (const std::string& name : names) {
    std::vector<Row> rows = connection.Select(kSelectUserByName, {name});
    if (rows.empty()) continue;
    known = true;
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
  if (!known) return context.Page("redo.html", {"Unbekannter Benutzer!"});
  if (!user) return context.Page("redo.html", {"Falsches PWD"});
  const Row& row = *user;
  const std::string last_time = DateTimeText(row.Time("LastTime"));
  const std::string state = row.TextOrEmpty("LastIn");
  // The identifier is signed with its exact issue time and the LastTime it
  // was issued under: the clock event it allows sets LastTime, so after that
  // event the identifier is spent.
  const std::time_t now = std::time(nullptr);
  const std::string identifier = context.secrets.session_signer().Sign(
      CodeSessionID(state, row.TextOrEmpty("iduser"), LocalClockAt(now)),
      {now, DateTimeDigits(row.Time("LastTime"))});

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
                       {storage.Store(matched_password), StrToInt(row.TextOrEmpty("iduser")),
                        row.TextOrEmpty("pwd")});
  }
  return context.Page(
      state == "K" ? "Gehen.html" : "Kommen.html",
      {HtmlEscape(typed_name), HtmlEscape(last_time), HtmlEscape(state), identifier, identifier});
}

}  // namespace stempeluhr
