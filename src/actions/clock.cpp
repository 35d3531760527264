#include "actions/clock.h"

#include <ctime>

#include "actions/clock_event.h"
#include "actions/visit.h"
#include "security/client_address.h"
#include "security/input_limits.h"
#include "security/screening.h"
#include "shell/html_escape.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/local_time.h"
#include "store/statements.h"
#include "store/transaction.h"
#include "store/transaction_retry.h"

namespace stempeluhr {
namespace {

constexpr std::int32_t kClockMaxAge = 2;

std::string Now() { return DateTimeText(LocalDateTime(std::time(nullptr))); }

// "Kommen gespeichert" / "Gehen gespeichert" with the name (escaped) and the
// client address.
std::string Confirmation(const std::string& name, const std::string& event,
                         const std::string& address) {
  return "<BR>" + name + "<BR>" + event + " gespeichert<BR>IP:" + HtmlEscape(address) +
         "<BR>Zeit: " + Now();
}

}  // namespace

Answer ClockInOrOut(const RequestContext& context) {
  // Only the identifier the login or the clock page issued for the clock
  // event books it: one shown on another page of the visit cannot.
  const Visit visit = ReadVisit(context, kClockMaxAge, {IdentifierPurpose::kClock});
  if (!visit.fresh) return ExpiredPage(context, "Session ungültig " + std::to_string(visit.age));
  const std::string address = ClientAddress(context.request);
  if (auto refusal = InputRefusal({{address, kAddressLimit}})) {
    return context.Page("dialog.html", {*refusal});
  }
  const std::int64_t user = UserNumber(visit);

  // The state check and both writes form one unit: the user row stays locked
  // until the commit, and a failure between the writes undoes both. A unit
  // the server gave up on (deadlock, cluster certification) runs again and
  // checks the state afresh, so what it tells the caller is set afresh too.
  enum class Outcome { kExpired, kDeactivated, kNotActivated, kBooked, kNothing };
  Outcome outcome = Outcome::kNothing;
  std::string name;  // escaped, from the locked row
  bool committing = false;
  const TransactionOutcome end = RunTransactionWithRetries(
      context.database,
      [&](Connection& connection) {
        committing = false;
        outcome = Outcome::kNothing;
        Transaction transaction(connection, Isolation::kReadCommitted);
        const VisitAccount row = LockUserOfVisit(connection, visit);
        if (!row) {
          outcome = row.deactivated ? Outcome::kDeactivated : Outcome::kExpired;
          return;
        }
        name = HtmlEscape(row->TextOrEmpty("Name"));
        if (visit.state == "Z") {
          outcome = Outcome::kNotActivated;
        } else if (visit.state == "G" || visit.state == "K") {
          WriteClockEvent(connection, EventForState(visit.state), user, *row, address);
          committing = true;
          transaction.Commit();
          outcome = Outcome::kBooked;
        }
        // Any other stored letter equal to the identifier's: nothing is
        // written and the answer stays empty.
      },
      // The connection died during the commit: the event is stored when the
      // row no longer shows the state it was made from. (Only a request of
      // the same user can have changed it meanwhile, and that one made the
      // same event.)
      [&](Connection& fresh) {
        if (!committing) return false;
        const std::vector<Row> rows = fresh.Select(kSelectUserById, {user});
        return !rows.empty() && rows.front().TextOrEmpty("LastIn") != visit.state;
      });
  if (end == TransactionOutcome::kFoundCommitted) outcome = Outcome::kBooked;
  switch (outcome) {
    case Outcome::kExpired:
      return ExpiredPage(context, SessionExpiredMessage(address));
    case Outcome::kDeactivated:
      return DeactivatedPage(context);
    case Outcome::kNotActivated:
      return context.Page("dialog.html", {"<BR>" + name + " Konto nicht aktiviert"});
    case Outcome::kBooked:
      return context.Page("dialog.html",
                          {Confirmation(name, ClockEventWord(EventForState(visit.state)), address)});
    case Outcome::kNothing:
      break;
  }
  return Answer{};
}

}  // namespace stempeluhr
