#include "actions/password_reset.h"

#include "actions/attempt_throttle.h"
#include "actions/new_password.h"
#include "actions/visit.h"
#include "security/client_address.h"
#include "security/input_limits.h"
#include "security/screening.h"
#include "security/session_id.h"
#include "shell/html_escape.h"
#include "store/database.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

constexpr std::int32_t kResetLinkMaxAge = 60;

// One answer whatever happened, so that the form tells nobody which names
// and addresses have an account.
constexpr char kResetRequested[] =
    "Wenn ein Konto dazu existiert, ist eine Mail mit einem Link unterwegs.";

// The activated accounts that "usertxt" names: the account of that name, or
// else those with that mail address; none the operator deactivated.
std::vector<std::int64_t> MatchingAccounts(Connection& connection, const std::string& typed) {
  std::vector<std::int64_t> users;
  const std::vector<Row> by_name = connection.Select(kSelectUserByName, {typed});
  if (!by_name.empty()) {
    if (by_name.front().TextOrEmpty("LastIn") != "Z" && !IsDeactivated(by_name.front())) {
      users.push_back(StrToInt(by_name.front().TextOrEmpty("iduser")));
    }
    return users;
  }
  if (typed.find('@') == std::string::npos) return users;
  for (const Row& row : connection.Select(kSelectActivatedUsersByMail, {typed})) {
    users.push_back(StrToInt(row.TextOrEmpty("iduser")));
  }
  return users;
}

Answer LinkExpiredPage(const RequestContext& context, const std::string& identifier) {
  return context.Page("dialog.html",
                      {"Session abgelaufen " + HtmlEscape(identifier) +
                       "<BR>Der Link gilt 60 Minuten und nur einmal.<BR>Fordern Sie bei Bedarf "
                       "unter \"Passwort vergessen\" einen neuen an."});
}

}  // namespace

Answer ShowForgotForm(const RequestContext& context) { return context.Page("forgot.html", {}); }

Answer RequestPasswordReset(const RequestContext& context) {
  const std::string typed = Trimmed(context.Fields().ValueOrEmpty("usertxt"));
  const std::string address = ClientAddress(context.request);
  if (auto refusal = InputRefusal({{typed, kMailLimit}, {address, kAddressLimit}})) {
    return context.Page("dialog.html", {*refusal});
  }
  if (typed.empty()) return context.Page("dialog.html", {kResetRequested});
  Connection& connection = context.database.KeptConnection();
  // Every request counts for the client address, and for each account it
  // names: nobody can flood a mailbox. A paused request queues nothing and
  // gets the same page.
  AttemptThrottle throttle(context, connection, AttemptKind::kPasswordReset);
  if (throttle.AddressPause()) return context.Page("dialog.html", {kResetRequested});
  throttle.RecordAddress();
  const std::string db_user = context.settings.Get("db_user");
  for (const std::int64_t user : MatchingAccounts(connection, typed)) {
    if (throttle.AccountPause(user)) continue;
    throttle.RecordAccount(user);
    connection.Execute(kInsertJob, {db_user, address, user, std::string(kJobPasswordReset)});
  }
  return context.Page("dialog.html", {kResetRequested});
}

Answer ShowResetForm(const RequestContext& context) {
  const Visit visit = ReadVisit(context, kResetLinkMaxAge, {IdentifierPurpose::kPasswordReset});
  if (!visit.fresh) return LinkExpiredPage(context, visit.identifier);
  const VisitAccount user = UserOfVisit(context.database.KeptConnection(), visit);
  if (user.deactivated) return DeactivatedPage(context);
  if (!user) return LinkExpiredPage(context, visit.identifier);
  return context.Page("reset.html", {HtmlEscape(visit.identifier)});
}

Answer ResetPassword(const RequestContext& context) {
  const Visit visit =
      ReadPostedVisit(context, kResetLinkMaxAge, {IdentifierPurpose::kPasswordReset});
  if (!visit.fresh) return LinkExpiredPage(context, visit.identifier);
  if (auto refusal = NewPasswordRefusal(context)) return context.Page("dialog.html", {*refusal});
  // The link is bound to the stored password: setting it spends the link
  // (and every visit), so a second use finds it expired.
  switch (StoreNewPasswordOfVisit(context, visit)) {
    case NewPasswordStored::kStored:
      break;
    case NewPasswordStored::kSpent:
      return LinkExpiredPage(context, visit.identifier);
    case NewPasswordStored::kDeactivated:
      return DeactivatedPage(context);
  }
  // Whoever opened the mailed link owns the mailbox: a pause that guesses
  // at the old password caused ends here.
  AttemptThrottle(context, context.database.KeptConnection(), AttemptKind::kLogin)
      .ClearAccount(UserNumber(visit));
  return context.Page("dialog.html", {"<BR>Passwort gespeichert.<BR>Sie können sich jetzt mit "
                                      "dem neuen Passwort anmelden."});
}

}  // namespace stempeluhr
