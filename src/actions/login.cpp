#include "actions/login.h"

#include "security/html_escape.h"
#include "security/password_cipher.h"
#include "security/screening.h"
#include "security/session_id.h"
#include "security/session_signature.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/statements.h"

namespace stempeluhr {

void LoginAction::Post() {
  const std::string vUser = Fields().Value("usertxt");
  const std::string vPass = Fields().Value("passtxt");

  Connection& connection = database().Connect();
  const std::vector<Row> rows = connection.Select(kSelectUserByName, {Trimmed(vUser)});
  if (rows.empty()) {
    Render("redo.html", {"Unbekannter Benutzer!"});
    return;
  }
  const Row& row = rows.front();
  if (Decrypt(row.TextOrEmpty("pwd"), settings().Get("password_key")) != Trimmed(vPass)) {
    Render("redo.html", {"Falsches PWD"});
    return;
  }
  const std::string last_time = DateTimeText(row.Time("LastTime"));
  const std::string state = row.TextOrEmpty("LastIn");
  const std::string identifier =
      SignSessionID(CodeSessionID(state, row.TextOrEmpty("iduser"), LocalClock()),
                    settings().Get("session_key"));

  if (state == "Z") {
    Render("redo.html", {"Account nicht aktiviert. Bitte<BR>nutzen Sie den Link der Mail"});
    return;
  }
  Render(state == "K" ? "Gehen.html" : "Kommen.html",
         {HtmlEscape(vUser), HtmlEscape(last_time), HtmlEscape(state), identifier, identifier});
}

void RegisterLoginRoutes(RouteTable& routes) { routes.Register<LoginAction>("/welcome"); }

}  // namespace stempeluhr
