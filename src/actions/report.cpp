#include "actions/report.h"

#include "actions/visit.h"
#include "security/html_escape.h"
#include "security/input_limits.h"
#include "security/screening.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

constexpr std::int32_t kReportMaxAge = 2;
constexpr std::int32_t kPeriodMaxAge = 5;

}  // namespace

void PeriodChoiceAction::Get() {
  const Visit visit = ReadVisit(request(), settings(), kReportMaxAge);
  if (!visit.fresh) {
    Render("dialog.html", {"Session ungültig"});
    return;
  }
  const std::string identifier = HtmlEscape(visit.identifier);
  Render("select.html", {identifier, identifier, identifier});
}

const char* PeriodName(const std::string& period) {
  if (period == "1") return "des aktuellen Monats";
  if (period == "2") return "dieses und letztes Monats";
  if (period == "3") return "alle Monate";
  return "";
}

void ReportRequestAction::Get() {
  const Visit visit = ReadVisit(request(), settings(), kPeriodMaxAge);
  if (!visit.fresh) {
    Render("dialog.html", {"Session ungültig "});
    return;
  }
  const std::string period = Params().ValueOrEmpty("Period");
  const std::string address = GetIP(request());
  if (auto refusal = InputRefusal({{period, kPeriodLimit}, {address, kAddressLimit}})) {
    Render("dialog.html", {*refusal});
    return;
  }

  Connection& connection = database().KeptConnection();
  const std::vector<Row> rows = connection.Select(kSelectUserById, {UserNumber(visit)});
  if (rows.empty()) {
    Render("dialog.html", {"<BR>Session abgelaufen"});
    return;
  }
  const std::string name = rows.front().TextOrEmpty("Name");
  const std::string mail = rows.front().TextOrEmpty("MailAdress");
  connection.Execute(kInsertJob, {settings().Get("db_user"), address, UserNumber(visit),
                                  std::string(kJobZeitMail) + period});
  Render("dialog.html", {"<BR>Hallo " + HtmlEscape(name) + " ,<BR>" +
                         "Die Stundenliste fuer den <BR>Zeitraum " + PeriodName(period) +
                         "<BR>wurde an folgende Mail Adresse versandt:<BR>" + HtmlEscape(mail)});
}

void RegisterReportRoutes(RouteTable& routes) {
  routes.Register<PeriodChoiceAction>("report");
  routes.Register<ReportRequestAction>("repperiod");
}

}  // namespace stempeluhr
