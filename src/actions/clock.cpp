#include "actions/clock.h"

#include <ctime>

#include "actions/visit.h"
#include "actions/worked_minutes.h"
#include "security/html_escape.h"
#include "security/screening.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/local_time.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

constexpr std::int32_t kClockMaxAge = 2;

std::string Now() { return DateTimeText(LocalDateTime(std::time(nullptr))); }

}  // namespace

void ClockAction::Get() {
  const Visit visit = ReadVisit(request(), settings(), kClockMaxAge);
  if (!visit.fresh) {
    Render("dialog.html", {"Session ungültig " + std::to_string(visit.age)});
    return;
  }
  const std::string address = GetIP(request());
  const std::int64_t user = UserNumber(visit);

  Connection& connection = database().Connect();
  // The state check and both writes form one unit: the user row stays locked
  // until the commit, and a failure between the writes undoes both.
  Transaction transaction(connection);
  const std::optional<Row> row = LockUserOfVisit(connection, visit);
  if (!row) {
    Render("dialog.html", {SessionExpiredMessage(address)});
    return;
  }
  const std::string name = HtmlEscape(row->TextOrEmpty("Name"));
  if (visit.state == "Z") {
    Render("dialog.html", {"<BR>" + name + " Konto nicht aktiviert"});
  } else if (visit.state == "G") {
    connection.Execute(kInsertPeriod, {user, address});
    connection.Execute(kSetClockedIn, {user});
    transaction.Commit();
    Render("dialog.html", {"<BR>" + name + "<BR>Kommen gespeichert<BR>IP:" + HtmlEscape(address) +
                           "<BR>Zeit: " + Now()});
  } else if (visit.state == "K") {
    const std::int64_t minutes = WorkedMinutes(row->Time("LastTime"), std::time(nullptr));
    connection.Execute(kClosePeriods, {address, minutes, user});
    connection.Execute(kSetClockedOut, {user});
    transaction.Commit();
    Render("dialog.html", {"<BR>" + name + "<BR>Gehen gespeichert<BR>IP:" + HtmlEscape(address) +
                           "<BR>Zeit: " + Now()});
  }
  // Any other stored letter equal to the identifier's: nothing is written
  // and the answer stays empty.
}

void RegisterClockRoutes(RouteTable& routes) { routes.Register<ClockAction>("settings"); }

}  // namespace stempeluhr
