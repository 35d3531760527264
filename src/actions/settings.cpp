/*
 * TSettings records a clock-in or clock-out, Treport shows the period choice and TrepPeriod queues
 * the hours-list mail job. RegisterSettingsRoutes binds them to "settings", "report" and
 * "repperiod". Each Get first reads the visit with its own maximum age and answers with a dialog
 * when it is not fresh. TSettings chooses by the visit's state letter under a lock on the user row
 * and writes the period and the new state in one transaction. TrepPeriod reads the user row
 * without a lock or transaction and inserts the job as one statement.
 */
#include "actions/settings.h"

#include <ctime>

#include "actions/visit.h"
#include "actions/worked_minutes.h"
#include "security/html_escape.h"
#include "security/screening.h"
#include "store/connection.h"
#include "store/local_time.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

constexpr std::int32_t kClockMaxAge = 2;
constexpr std::int32_t kReportMaxAge = 2;
constexpr std::int32_t kPeriodMaxAge = 5;

// Local date and time when the answer is built, shown after the stored record.
std::string Now() { return DateTimeText(LocalDateTime(std::time(nullptr))); }

}  // namespace

void TSettings::Get() {
  const Visit visit = ReadVisit(request(), settings(), kClockMaxAge);
  if (!visit.fresh) {
    // The visit's age is shown in the message.
    Render("dialog.html", {"Session ungültig " + std::to_string(visit.age)});
    return;
  }
  const std::string address = GetIP(request());
  const std::int64_t user = UserNumber(visit);

  // Each request opens its own connection from the settings.
  Connection connection(DBSet(settings()));
  // The state check and both writes form one unit: the user row stays locked
  // until the commit, and a failure between the writes undoes both.
  Transaction transaction(connection);
  const std::optional<Row> row = LockUserOfVisit(connection, visit);
  if (!row) {
    Render("dialog.html", {SessionExpiredMessage(address)});
    return;
  }
  const std::string name = HtmlEscape(row->TextOrEmpty("Name"));
  // The branch follows the letter carried in the identifier: "Z" refuses, "G" opens a period, "K"
  // closes one.
  if (visit.state == "Z") {
    // Nothing is written and no commit is made.
    Render("dialog.html", {"<BR>" + name + " Konto nicht aktiviert"});
  } else if (visit.state == "G") {
    // The period row and the clocked-in state go into one commit, so neither is stored without the
    // other.
    connection.Execute(kInsertPeriod, {user, address});
    connection.Execute(kSetClockedIn, {user});
    transaction.Commit();
    Render("dialog.html", {"<BR>" + name + "<BR>Kommen gespeichert<BR>IP:" +
                           HtmlEscape(address) + "<BR>Zeit: " + Now()});
  } else if (visit.state == "K") {
    // Minutes from the row's LastTime to now, handed to kClosePeriods with the address.
    const std::int64_t minutes = WorkedMinutes(row->Time("LastTime"), std::time(nullptr));
    connection.Execute(kClosePeriods, {address, minutes, user});
    connection.Execute(kSetClockedOut, {user});
    transaction.Commit();
    Render("dialog.html", {"<BR>" + name + "<BR>Gehen gespeichert<BR>IP:" +
                           HtmlEscape(address) + "<BR>Zeit: " + Now()});
  }
  // Any other stored letter equal to the identifier's: nothing is written
  // and the answer stays empty.
}

void Treport::Get() {
  const Visit visit = ReadVisit(request(), settings(), kReportMaxAge);
  if (!visit.fresh) {
    Render("dialog.html", {"Session ungültig"});
    return;
  }
  const std::string identifier = HtmlEscape(visit.identifier);
  Render("select.html", {identifier, identifier, identifier});
}

// Maps the three period codes to the phrase after "Zeitraum "; any other value gives an empty
// string.
const char* PeriodName(const std::string& period) {
  if (period == "1") return "des aktuellen Monats";
  if (period == "2") return "dieses und letztes Monats";
  if (period == "3") return "alle Monate";
  return "";
}

void TrepPeriod::Get() {
  const Visit visit = ReadVisit(request(), settings(), kPeriodMaxAge);
  if (!visit.fresh) {
    Render("dialog.html", {"Session ungültig "});
    return;
  }
  const std::string period = Params().ValueOrEmpty("Period");

  Connection connection(DBSet(settings()));
  // Read without a lock, only for the greeting's name and mail address; an empty result means the
  // account is gone.
  const std::vector<Row> rows = connection.Select(kSelectUserById, {UserNumber(visit)});
  if (rows.empty()) {
    Render("dialog.html", {"<BR>Session abgelaufen"});
    return;
  }
  const std::string address = GetIP(request());
  const std::string name = rows.front().TextOrEmpty("Name");
  const std::string mail = rows.front().TextOrEmpty("MailAdress");
  // The job text is kJobZeitMail with the raw Period parameter appended, whatever its value.
  connection.Execute(kInsertJob, {settings().Get("db_user"), address, UserNumber(visit),
                                  std::string(kJobZeitMail) + period});
  Render("dialog.html", {"<BR>Hallo " + HtmlEscape(name) + " ,<BR>" +
                         "Die Stundenliste fuer den <BR>Zeitraum " + PeriodName(period) +
                         "<BR>wurde an folgende Mail Adresse versandt:<BR>" + HtmlEscape(mail)});
}

// Each route name selects one of the three classes above.
void RegisterSettingsRoutes(RouteTable& routes) {
  routes.Register<TSettings>("settings");
  routes.Register<Treport>("report");
  routes.Register<TrepPeriod>("repperiod");
}

}  // namespace stempeluhr
