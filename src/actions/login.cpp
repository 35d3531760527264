#include "actions/login.h"

#include <algorithm>
#include <ctime>

#include "security/html_escape.h"
#include "security/input_limits.h"
#include "security/password_cipher.h"
#include "security/screening.h"
#include "security/session_id.h"
#include "security/session_signature.h"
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

void LoginAction::Post() {
  const std::string vUser = Fields().Value("usertxt");
  const std::string vPass = Fields().Value("passtxt");
  // A name or password that no registration could have stored is refused
  // before the database sees it.
  if (auto refusal =
          InputRefusal({{Trimmed(vUser), kNameLimit}, {Trimmed(vPass), kPasswordLimit}})) {
    Render("redo.html", {*refusal});
    return;
  }
  const std::vector<std::string> names = TypedThenScreened(vUser);
  const std::vector<std::string> passwords = TypedThenScreened(vPass);

  Connection& connection = database().KeptConnection();
  const std::string& key = settings().Get("password_key");
  bool known = false;
  std::optional<Row> user;
  for (const std::string& name : names) {
    std::vector<Row> rows = connection.Select(kSelectUserByName, {name});
    if (rows.empty()) continue;
    known = true;
    const std::string stored = Decrypt(rows.front().TextOrEmpty("pwd"), key);
    if (std::find(passwords.begin(), passwords.end(), stored) != passwords.end()) {
      user = std::move(rows.front());
      break;
    }
  }
  if (!known) {
    Render("redo.html", {"Unbekannter Benutzer!"});
    return;
  }
  if (!user) {
    Render("redo.html", {"Falsches PWD"});
    return;
  }
  const Row& row = *user;
  const std::string last_time = DateTimeText(row.Time("LastTime"));
  const std::string state = row.TextOrEmpty("LastIn");
  // The identifier is signed with its exact issue time and the LastTime it
  // was issued under: the clock event it allows sets LastTime, so after that
  // event the identifier is spent.
  const std::time_t now = std::time(nullptr);
  const std::string identifier =
      SignSessionID(CodeSessionID(state, row.TextOrEmpty("iduser"), LocalClockAt(now)),
                    {now, DateTimeDigits(row.Time("LastTime"))}, settings().Get("session_key"));

  if (state == "Z") {
    Render("redo.html", {"Account nicht aktiviert. Bitte<BR>nutzen Sie den Link der Mail"});
    return;
  }
  Render(state == "K" ? "Gehen.html" : "Kommen.html",
         {HtmlEscape(vUser), HtmlEscape(last_time), HtmlEscape(state), identifier, identifier});
}

void RegisterLoginRoutes(RouteTable& routes) { routes.Register<LoginAction>("/welcome"); }

}  // namespace stempeluhr
