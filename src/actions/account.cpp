#include "actions/account.h"

#include "actions/attempt_throttle.h"
#include "actions/registration_policy.h"
#include "actions/visit.h"
#include "security/client_address.h"
#include "security/input_limits.h"
#include "security/password_storage.h"
#include "security/screening.h"
#include "security/session_id.h"
#include "shell/ascii.h"
#include "shell/html_escape.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/database_error.h"
#include "store/statements.h"
#include "store/transaction.h"
#include "store/transaction_retry.h"

namespace stempeluhr {
namespace {

// The registration form sends four fields when its consent box is not
// ticked; the box itself is never read by name.
constexpr std::size_t kFieldsWithoutConsent = 4;
constexpr std::int32_t kActivationMaxAge = 1440;

// A mail address is stored as typed or not at all: without its quotes or
// semicolons "mary.o'neill@example.ie" would be another mailbox, and the
// activation link and every hours list would go to a stranger.
constexpr char kMailAddressRefusal[] =
    "<BR>Eingabe abgelehnt:<BR>Mail Adresse darf keine Anführungszeichen<BR>und kein Semikolon "
    "enthalten.<BR>Aktion abgebrochen !";

// A control character in a name or mail address would reach mails, the
// operator's terminal and the payroll export: a line end there starts a new
// header, row or line, an escape sequence drives the terminal.
constexpr char kControlCharacterRefusal[] =
    "<BR>Eingabe abgelehnt:<BR>Name und Mail Adresse duerfen<BR>keine Steuerzeichen "
    "enthalten.<BR>Aktion abgebrochen !";
constexpr char kMailDomainRefusal[] =
    "<BR>Eingabe abgelehnt:<BR>Mail Adressen dieser Domain<BR>sind nicht zugelassen.<BR>Aktion "
    "abgebrochen !";
// With registration = closed the operator opens accounts; the form still
// changes the mail address of an existing one.
constexpr char kRegistrationClosed[] = "Neue Konten legt die Verwaltung an.";

Answer NameTakenPage(const RequestContext& context) {
  return context.Page("redo.html", {"<BR>Username schon vergeben<BR>Bitte aendern.."});
}

}  // namespace

Answer CreateOrUpdateAccount(const RequestContext& context) {
  // First, so that a wrong setting fails every registration alike.
  const RegistrationPolicy policy = ReadRegistrationPolicy(context.settings);
  if (context.Fields().Count() == kFieldsWithoutConsent) {
    return context.Page("dialog.html",
                        {"<BR>Abbruch<BR>Bitte stimmen Sie den AGBs zu.<BR>Abbruch"});
  }
  const std::string& user_field = context.Fields().Value("usertxt");
  const std::string& password_field = context.Fields().Value("Passwrd");
  const std::string& mail_field = context.Fields().Value("Email");
  // Name and password are stored trimmed, so that what is stored is what the
  // login looks up and compares; one that is blank once trimmed is refused.
  const std::string name = Trimmed(SecuredStr(user_field));
  const std::string password = Trimmed(SecuredStr(password_field));
  const std::string mail = SecuredStr(mail_field);
  if (name.empty() || password.empty() || mail.empty()) {
    return context.Page(
        "dialog.html",
        {"<BR>Account Info:<BR><BR>SQL Zeichen nicht erlaubt.<BR>Aktion abgebrochen !"});
  }
  if (mail != mail_field) return context.Page("dialog.html", {kMailAddressRefusal});
  const std::string address = ClientAddress(context.request);
  if (auto refusal = InputRefusal({{name, kNameLimit},
                                   {password, kPasswordLimit},
                                   {mail, kMailLimit},
                                   {address, kAddressLimit}})) {
    return context.Page("dialog.html", {*refusal});
  }
  // (The name's ends are trimmed already: only what lies inside counts.)
  if (ContainsAsciiControl(name) || ContainsAsciiControl(mail)) {
    return context.Page("dialog.html", {kControlCharacterRefusal});
  }

  // The password check of an existing account answers differently for a
  // right and a wrong password, so it is counted and paused like a login.
  // Outside the transaction below, so that a counted failure stays counted.
  std::optional<std::int64_t> checked_user;
  if (std::vector<Row> rows = context.database.KeptConnection().Select(kSelectUserByName, {name});
      !rows.empty()) {
    const std::int64_t user = StrToInt(rows.front().TextOrEmpty("iduser"));
    AttemptThrottle throttle(context, context.database.KeptConnection(), AttemptKind::kLogin);
    if (auto pause = throttle.AddressPause()) return context.Page("redo.html", {*pause});
    if (auto pause = throttle.AccountPause(user)) return context.Page("redo.html", {*pause});
    if (!context.secrets.password_storage().Matches(rows.front().TextOrEmpty("pwd"), password).match) {
      throttle.Record(user);
      return NameTakenPage(context);
    }
    throttle.ClearAccount(user);
    checked_user = user;
  }

  // The new user row and its activation job are written together or not at
  // all: an account without its mail could never be activated. A unit the
  // server gave up on runs again and looks the name up afresh, and sets the
  // answer afresh.
  Answer answer;
  RunTransactionWithRetries(context.database, [&](Connection& connection) {
    Transaction transaction(connection, Isolation::kReadCommitted);
    std::vector<Row> rows = connection.Select(kSelectUserByName, {name});
    if (!rows.empty()) {
      const Row& row = rows.front();
      const std::int64_t user = StrToInt(row.TextOrEmpty("iduser"));
      // (Checked above, unless the account was made in the meantime.)
      if (checked_user != user &&
          !context.secrets.password_storage().Matches(row.TextOrEmpty("pwd"), password).match) {
        answer = NameTakenPage(context);
        return;
      }
      if (row.TextOrEmpty("Name") != name) {
        answer = context.Page("dialog.html",
                              {"<BR>Bearbeiten Name<BR>nicht erlaubt.<BR>Erstellen Sie bei<BR>"
                               "Bedarf einen neuen Account"});
        return;
      }
      if (IsDeactivated(row)) {
        answer = context.Page("dialog.html", {kAccountDeactivated});
        return;
      }
      // An address kept as it is passes, even of a domain no longer listed.
      if (row.TextOrEmpty("MailAdress") != mail && !MailDomainAllowed(policy, mail)) {
        answer = context.Page("dialog.html", {kMailDomainRefusal});
        return;
      }
      const std::string db_user = context.settings.Get("db_user");
      std::string confirm_hint;
      if (row.TextOrEmpty("MailAdress") == mail) {
        // Nothing changes.
      } else if (row.TextOrEmpty("LastIn") == "Z") {
        // The activation link went to the old address, perhaps mistyped: an
        // account still waiting for it gets a new one at the new address,
        // or it could never be activated.
        connection.Execute(kSetMailAddress, {mail, user});
        connection.Execute(kInsertJob, {db_user, address, user, std::string(kJobRegMail)});
      } else {
        // An activated account's hours lists go to the new address only once
        // the link mailed there is opened; the old address hears of the
        // change first (its job comes first in the queue).
        connection.Execute(kSetWaitingMailAddress, {mail, user});
        connection.Execute(kInsertJob, {db_user, address, user, std::string(kJobMailNotice)});
        connection.Execute(kInsertJob, {db_user, address, user, std::string(kJobMailChange)});
        confirm_hint = "<BR>Bitte bestätigen Sie die neue Adresse über den Link in der Mail.";
      }
      transaction.Commit();
      answer = context.Page("dialog.html", {"<BR>Account aktualisiert.<BR>Neue Mail Adresse<BR>" +
                                            HtmlEscape(mail) + confirm_hint});
      return;
    }

    if (!policy.open) {
      answer = context.Page("dialog.html", {kRegistrationClosed});
      return;
    }
    if (!MailDomainAllowed(policy, mail)) {
      answer = context.Page("dialog.html", {kMailDomainRefusal});
      return;
    }
    try {
      connection.Execute(kInsertUser,
                         {name, context.secrets.password_storage().Store(password), mail, address});
    } catch (const DatabaseError& error) {
      // Another registration of this name was stored between the look-up
      // above and this insert (the unique key of `Name`): the loser gets the
      // answer of a name that was already taken, not the server's text.
      if (error.number() != kErrorDuplicateEntry) throw;
      answer = NameTakenPage(context);
      return;
    }
    rows = connection.Select(kSelectUserByName, {name});
    if (rows.empty()) {
      answer = context.Page("redo.html", {"<BR>Verbindungsfehler.<BR>Bitte spaeter versuchen.."});
      return;
    }
    connection.Execute(kInsertJob,
                       {context.settings.Get("db_user"), address,
                        StrToInt(rows.front().TextOrEmpty("iduser")), std::string(kJobRegMail)});
    transaction.Commit();
    answer = context.Page("dialog.html", {"<BR>Account erstellt.<BR>Sie erhalten eine Mail<BR>mit "
                                          "einem Aktivierungslink<BR>an die Mail Adresse<BR>" +
                                          HtmlEscape(mail)});
  });
  return answer;
}

Answer ActivateAccount(const RequestContext& context) {
  const bool require_signature =
      context.settings.GetOr("activation_signature_required", "true") != "false";
  const Visit visit =
      ReadVisit(context, kActivationMaxAge, {IdentifierPurpose::kActivation}, require_signature);
  if (!visit.fresh) {
    return context.Page("dialog.html", {"Session abgelaufen " + HtmlEscape(visit.identifier)});
  }
  const std::string address = ClientAddress(context.request);
  if (auto refusal = InputRefusal({{address, kAddressLimit}})) {
    return context.Page("dialog.html", {*refusal});
  }
  // Only a new account is activated: a link carrying another letter could
  // otherwise set a clocked-in account to "G" and leave its period open.
  if (visit.state != "Z") return context.Page("dialog.html", {SessionExpiredMessage(address)});
  Answer answer;
  RunTransactionWithRetries(context.database, [&](Connection& connection) {
    Transaction transaction(connection, Isolation::kReadCommitted);
    const VisitAccount row = LockUserOfVisit(connection, visit);
    if (!row) {
      answer = context.Page("dialog.html", {row.deactivated ? std::string(kAccountDeactivated)
                                                            : SessionExpiredMessage(address)});
      return;
    }
    const std::string name = row->TextOrEmpty("Name");
    connection.Execute(kActivateUser, {address, UserNumber(visit)});
    transaction.Commit();
    answer = context.Page("dialog.html", {"Account aktiviert " + HtmlEscape(name)});
  });
  return answer;
}

}  // namespace stempeluhr
