/*
 * Changes one's own password. ShowPasswordForm checks for a fresh view identifier and a valid
 * account, then sends the form with the escaped identifier. ChangePassword checks, in order, the
 * posted identifier, the old password's limits, the new passwords, the two throttle pauses, the
 * account and finally the old password, before StoreNewPasswordOfVisit writes. Refused input never
 * reaches the throttle, so it costs no attempt. Only a wrong old password is recorded; a right one
 * clears the account's count.
 */
#include "actions/password_change.h"

#include "actions/attempt_throttle.h"
#include "actions/new_password.h"
#include "actions/visit.h"
#include "security/client_address.h"
#include "security/input_limits.h"
#include "security/password_storage.h"
#include "security/screening.h"
#include "shell/html_escape.h"
#include "store/database.h"

namespace stempeluhr {
namespace {

// As long as the hours page: the form is reached from the clock page and
// from "Meine Stunden" with the visit's identifier.
constexpr std::int32_t kPasswordFormMaxAge = 5;

// Tries each form TypedThenScreenedForms yields, in its order, and stops at the first one the
// stored value accepts; an empty list matches nothing.
bool MatchesAnyForm(PasswordStorage& storage, const std::string& stored, const std::string& typed) {
  for (const std::string& password : TypedThenScreenedForms(typed)) {
    if (storage.Matches(stored, password).match) return true;
  }
  return false;
}

}  // namespace

Answer ShowPasswordForm(const RequestContext& context) {
  const Visit visit = ReadVisit(context, kPasswordFormMaxAge, {IdentifierPurpose::kView});
  // Without a fresh identifier no database work is done.
  if (!visit.fresh) return ExpiredPage(context, "Session ungültig");
  const VisitAccount user = UserOfVisit(context.database.KeptConnection(), visit);
  if (user.deactivated) return DeactivatedPage(context);
  // Deactivated comes first because a deactivated account also tests false, as
  // StoreNewPasswordOfVisit's handling shows.
  if (!user) return ExpiredPage(context, SessionExpiredMessage(ClientAddress(context.request)));
  return context.Page("password.html", {HtmlEscape(visit.identifier)});
}

Answer ChangePassword(const RequestContext& context) {
  const Visit visit = ReadPostedVisit(context, kPasswordFormMaxAge, {IdentifierPurpose::kView});
  if (!visit.fresh) return ExpiredPage(context, "Session ungültig");
  const std::string typed_old = context.Fields().ValueOrEmpty("passtxt");
  // Trimmed only for the limit check; typed_old itself goes untrimmed to MatchesAnyForm, which
  // tries its own forms.
  if (auto refusal = InputRefusal({{Trimmed(typed_old), kPasswordLimit}})) {
    return context.Page("redo.html", {*refusal});
  }
  if (auto refusal = NewPasswordRefusal(context)) return context.Page("dialog.html", {*refusal});

  Connection& connection = context.database.KeptConnection();
  const std::int64_t user = UserNumber(visit);
  AttemptThrottle throttle(context, connection, AttemptKind::kLogin);
  // Both pauses are checked before the password is compared, so a paused address or account gets
  // no answer about its guess.
  if (auto pause = throttle.AddressPause()) return context.Page("redo.html", {*pause});
  if (auto pause = throttle.AccountPause(user)) return context.Page("redo.html", {*pause});
  const VisitAccount row = UserOfVisit(connection, visit);
  if (row.deactivated) return DeactivatedPage(context);
  if (!row) return ExpiredPage(context, SessionExpiredMessage(ClientAddress(context.request)));
  // The old password proves that the person at the screen owns the visit;
  // a wrong one is a guess like a failed login.
  if (!MatchesAnyForm(context.secrets.password_storage(), row->TextOrEmpty("pwd"), typed_old)) {
    throttle.Record(user);
    return context.Page("redo.html", {"Falsches PWD"});
  }
  // A right old password wipes the account's recorded failures.
  throttle.ClearAccount(user);

  // The row above was read without a lock; the store checks the visit again under the row lock, so
  // a logout in between yields kSpent.
  switch (StoreNewPasswordOfVisit(context, visit)) {
    case NewPasswordStored::kStored:
      break;
    case NewPasswordStored::kSpent:
      return ExpiredPage(context, SessionExpiredMessage(ClientAddress(context.request)));
    case NewPasswordStored::kDeactivated:
      return DeactivatedPage(context);
  }
  return context.Page("dialog.html", {"<BR>Passwort geändert.<BR>Bitte melden Sie sich mit dem "
                                      "neuen Passwort an."});
}

}  // namespace stempeluhr
