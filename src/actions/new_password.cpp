/*
 * Serves both the password form and the reset link. NewPasswordRefusal checks the two typed fields
 * before anything is written. StoreNewPasswordOfVisit then writes the password under the locked
 * user row. Both read it through NewPasswordValue, so the checked and the stored text are trimmed
 * alike.
 */
#include "actions/new_password.h"

#include "security/input_limits.h"
#include "security/password_storage.h"
#include "security/screening.h"
#include "security/utf8.h"
#include "store/database.h"
#include "store/statements.h"
#include "store/transaction.h"
#include "store/transaction_retry.h"

namespace stempeluhr {

std::string NewPasswordValue(const RequestContext& context) {
  return Trimmed(context.Fields().ValueOrEmpty("Passwrd"));
}

std::optional<std::string> NewPasswordRefusal(const RequestContext& context) {
  const std::string password = NewPasswordValue(context);
  const std::string repeated = Trimmed(context.Fields().ValueOrEmpty("Passwrd2"));
  // Form and length come first, so the comparison and the character count only see input within
  // kPasswordLimit.
  if (auto refusal = InputRefusal({{password, kPasswordLimit}, {repeated, kPasswordLimit}})) {
    return refusal;
  }
  if (password != repeated) {
    return std::string("<BR>Die beiden neuen Passwörter<BR>stimmen nicht überein.");
  }
  // Counts UTF-8 characters, not bytes: seven umlauts make fourteen bytes but only seven
  // characters, and are refused.
  if (Utf8Characters(password) < kMinPasswordCharacters) {
    return std::string("<BR>Das neue Passwort muss<BR>mindestens 8 Zeichen haben.");
  }
  return std::nullopt;
}

NewPasswordStored StoreNewPasswordOfVisit(const RequestContext& context, const Visit& visit) {
  // Computed once before the retried transaction, so each attempt writes the same stored value.
  const std::string stored = context.secrets.password_storage().Store(NewPasswordValue(context));
  NewPasswordStored outcome = NewPasswordStored::kSpent;
  RunTransactionWithRetries(context.database, [&](Connection& connection) {
    Transaction transaction(connection, Isolation::kReadCommitted);
    const VisitAccount user = LockUserOfVisit(connection, visit);
    if (!user) {
      // An account that tests false but is deactivated is reported apart from one whose identifier
      // was spent.
      outcome = user.deactivated ? NewPasswordStored::kDeactivated : NewPasswordStored::kSpent;
      return;
    }
    connection.Execute(kSetPassword, {stored, UserNumber(visit)});
    transaction.Commit();
    outcome = NewPasswordStored::kStored;
  });
  return outcome;
}

}  // namespace stempeluhr
