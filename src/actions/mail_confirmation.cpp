/*
 * Confirms a waiting mail address from a mailed link. A mail-confirmation identifier no older than
 * kConfirmationLinkMaxAge is needed. Then one retried read-committed transaction locks the visit's
 * user row, runs the confirming statement and commits. Only after that is the waiting address kept
 * for the answer, which is a deactivated, expired or confirmed dialog.
 */
#include "actions/mail_confirmation.h"

#include "actions/visit.h"
#include "shell/html_escape.h"
#include "store/database.h"
#include "store/statements.h"
#include "store/transaction.h"
#include "store/transaction_retry.h"

namespace stempeluhr {
namespace {

// In minutes, as the reset link's 60 is shown as 60 minutes: 1440 is the 24 hours a link stays
// valid.
constexpr std::int32_t kConfirmationLinkMaxAge = 1440;

}  // namespace

Answer ConfirmMailAddress(const RequestContext& context) {
  const Visit visit =
      ReadVisit(context, kConfirmationLinkMaxAge, {IdentifierPurpose::kMailConfirmation});
  std::string confirmed;  // the address, once it is the account's
  bool deactivated = false;
  if (visit.fresh) {
    RunTransactionWithRetries(context.database, [&](Connection& connection) {
      // The lambda may run more than once, so each attempt starts without an address from an
      // earlier one.
      confirmed.clear();
      Transaction transaction(connection, Isolation::kReadCommitted);
      const VisitAccount user = LockUserOfVisit(connection, visit);
      deactivated = user.deactivated;
      // deactivated is taken before this return, so a deactivated account gets its own page
      // instead of the expired one.
      if (!user) return;
      connection.Execute(kConfirmMailAddress, {UserNumber(visit)});
      transaction.Commit();
      // Read from the row locked before the update, so it is the address that was waiting; set
      // only after Commit.
      confirmed = user->TextOrEmpty("NewMailAdress");
    });
  }
  if (deactivated) return DeactivatedPage(context);
  // Empty when the identifier was not fresh, the account tested false, or the row held no waiting
  // address; all get the expired page.
  if (confirmed.empty()) {
    return context.Page("dialog.html", {"Session abgelaufen " + HtmlEscape(visit.identifier)});
  }
  return context.Page("dialog.html",
                      {"<BR>Neue Mail Adresse bestätigt:<BR>" + HtmlEscape(confirmed)});
}

}  // namespace stempeluhr
