#include "actions/account.h"

#include "actions/visit.h"
#include "security/html_escape.h"
#include "security/input_limits.h"
#include "security/password_cipher.h"
#include "security/screening.h"
#include "security/session_id.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/statements.h"
#include "store/transaction.h"
#include "store/transaction_retry.h"

namespace stempeluhr {
namespace {

// The registration form sends four fields when its consent box is not
// ticked; the box itself is never read by name.
constexpr std::size_t kFieldsWithoutConsent = 4;
constexpr std::int32_t kActivationMaxAge = 1440;

}  // namespace

void AccountAction::Post() {
  if (Fields().Count() == kFieldsWithoutConsent) {
    Render("dialog.html", {"<BR>Abbruch<BR>Bitte stimmen Sie den AGBs zu.<BR>Abbruch"});
    return;
  }
  const std::string& user_field = Fields().Value("usertxt");
  const std::string& password_field = Fields().Value("Passwrd");
  const std::string& mail_field = Fields().Value("Email");
  // Name and password are stored trimmed, so that what is stored is what the
  // login looks up and compares; one that is blank once trimmed is refused.
  const std::string vUser = Trimmed(SecuredStr(user_field));
  const std::string vPass = Trimmed(SecuredStr(password_field));
  const std::string vMail = SecuredStr(mail_field);
  if (vUser.empty() || vPass.empty() || vMail.empty()) {
    Render("dialog.html",
           {"<BR>Account Info:<BR><BR>SQL Zeichen nicht erlaubt.<BR>Aktion abgebrochen !"});
    return;
  }
  const std::string address = GetIP(request());
  if (auto refusal = InputRefusal({{vUser, kNameLimit},
                                   {vPass, kPasswordLimit},
                                   {vMail, kMailLimit},
                                   {address, kAddressLimit}})) {
    Render("dialog.html", {*refusal});
    return;
  }

  // The new user row and its activation job are written together or not at
  // all: an account without its mail could never be activated. A unit the
  // server gave up on runs again and looks the name up afresh.
  RunTransactionWithRetries(database(), [&](Connection& connection) {
    Transaction transaction(connection, Isolation::kReadCommitted);
    std::vector<Row> rows = connection.Select(kSelectUserByName, {vUser});
    if (!rows.empty()) {
      const Row& row = rows.front();
      if (Decrypt(row.TextOrEmpty("pwd"), settings().Get("password_key")) != vPass) {
        Render("redo.html", {"<BR>Username schon vergeben<BR>Bitte aendern.."});
        return;
      }
      if (row.TextOrEmpty("Name") != vUser) {
        Render("dialog.html", {"<BR>Bearbeiten Name<BR>nicht erlaubt.<BR>Erstellen Sie bei<BR>"
                               "Bedarf einen neuen Account"});
        return;
      }
      connection.Execute(kSetMailAddress, {vMail, StrToInt(row.TextOrEmpty("iduser"))});
      transaction.Commit();
      Render("dialog.html",
             {"<BR>Account aktualisiert.<BR>Neue Mail Adresse<BR>" + HtmlEscape(vMail)});
      return;
    }

    connection.Execute(kInsertUser,
                       {vUser, Encrypt(vPass, settings().Get("password_key")), vMail, address});
    rows = connection.Select(kSelectUserByName, {vUser});
    if (rows.empty()) {
      Render("redo.html", {"<BR>Verbindungsfehler.<BR>Bitte spaeter versuchen.."});
      return;
    }
    connection.Execute(kInsertJob,
                       {settings().Get("db_user"), address,
                        StrToInt(rows.front().TextOrEmpty("iduser")), std::string(kJobRegMail)});
    transaction.Commit();
    Render("dialog.html", {"<BR>Account erstellt.<BR>Sie erhalten eine Mail<BR>mit einem "
                           "Aktivierungslink<BR>an die Mail Adresse<BR>" +
                           HtmlEscape(vMail)});
  });
}

void ActivationAction::Get() {
  const bool require_signature =
      settings().GetOr("activation_signature_required", "true") != "false";
  const Visit visit = ReadVisit(request(), settings(), kActivationMaxAge, require_signature);
  if (!visit.fresh) {
    Render("dialog.html", {"Session abgelaufen " + HtmlEscape(visit.identifier)});
    return;
  }
  const std::string address = GetIP(request());
  if (auto refusal = InputRefusal({{address, kAddressLimit}})) {
    Render("dialog.html", {*refusal});
    return;
  }
  // Only a new account is activated: a link carrying another letter could
  // otherwise set a clocked-in account to "G" and leave its period open.
  if (visit.state != "Z") {
    Render("dialog.html", {SessionExpiredMessage(address)});
    return;
  }
  RunTransactionWithRetries(database(), [&](Connection& connection) {
    Transaction transaction(connection, Isolation::kReadCommitted);
    const std::optional<Row> row = LockUserOfVisit(connection, visit);
    if (!row) {
      Render("dialog.html", {SessionExpiredMessage(address)});
      return;
    }
    const std::string name = row->TextOrEmpty("Name");
    connection.Execute(kActivateUser, {address, UserNumber(visit)});
    transaction.Commit();
    Render("dialog.html", {"Account aktiviert " + HtmlEscape(name)});
  });
}

void RegisterAccountRoutes(RouteTable& routes) {
  routes.Register<AccountAction>("account");
  routes.Register<ActivationAction>("approve");
}

}  // namespace stempeluhr
