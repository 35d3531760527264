#include "actions/report.h"

#include "actions/visit.h"
#include "security/client_address.h"
#include "security/input_limits.h"
#include "security/screening.h"
#include "shell/html_escape.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

constexpr std::int32_t kReportMaxAge = 2;
constexpr std::int32_t kPeriodMaxAge = 5;

}  // namespace

Answer ShowPeriodChoice(const RequestContext& context) {
  const Visit visit = ReadVisit(context, kReportMaxAge);
  if (!visit.fresh) return context.Page("dialog.html", {"Session ungültig"});
  const std::string identifier = HtmlEscape(visit.identifier);
  return context.Page("select.html", {identifier, identifier, identifier});
}

const char* PeriodName(const std::string& period) {
  if (period == "1") return "des aktuellen Monats";
  if (period == "2") return "dieses und letztes Monats";
  if (period == "3") return "alle Monate";
  return "";
}

Answer RequestHoursList(const RequestContext& context) {
  const Visit visit = ReadVisit(context, kPeriodMaxAge);
  if (!visit.fresh) return context.Page("dialog.html", {"Session ungültig "});
  const std::string period = context.Params().ValueOrEmpty("Period");
  const std::string address = ClientAddress(context.request);
  if (auto refusal = InputRefusal({{period, kPeriodLimit}, {address, kAddressLimit}})) {
    return context.Page("dialog.html", {*refusal});
  }

  Connection& connection = context.database.KeptConnection();
  const std::vector<Row> rows = connection.Select(kSelectUserById, {UserNumber(visit)});
  if (rows.empty()) return context.Page("dialog.html", {"<BR>Session abgelaufen"});
  const std::string name = rows.front().TextOrEmpty("Name");
  const std::string mail = rows.front().TextOrEmpty("MailAdress");
  connection.Execute(kInsertJob, {context.settings.Get("db_user"), address, UserNumber(visit),
                                  std::string(kJobZeitMail) + period});
  return context.Page(
      "dialog.html",
      {"<BR>Hallo " + HtmlEscape(name) + " ,<BR>" + "Die Stundenliste fuer den <BR>Zeitraum " +
       PeriodName(period) + "<BR>wurde an folgende Mail Adresse versandt:<BR>" + HtmlEscape(mail)});
}

}  // namespace stempeluhr
