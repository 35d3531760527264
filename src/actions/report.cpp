/*
 * Handles the hours-list request. ShowPeriodChoice answers a fresh view identifier of a valid
 * account with the period choice page. RequestHoursList then queues one mail job for the chosen
 * period. It checks the identifier's age, then the input limits. Then one retried transaction
 * covers the locked account, the hourly count, the job insert and the spending of identifiers,
 * committed together.
 */
#include "actions/report.h"

#include "actions/visit.h"
#include "security/client_address.h"
#include "security/input_limits.h"
#include "security/screening.h"
#include "shell/html_escape.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/statements.h"
#include "store/transaction.h"
#include "store/transaction_retry.h"

namespace stempeluhr {
namespace {

// In minutes: the choice page needs an identifier at most 2 old, the request made from it at most
// 5, leaving time to choose.
constexpr std::int32_t kReportMaxAge = 2;
constexpr std::int32_t kPeriodMaxAge = 5;
// The refusal text spells this number out, so both must change together.
constexpr int kHoursListsPerHour = 5;
constexpr char kTooManyHoursLists[] =
    "<BR>In der letzten Stunde wurden schon 5 Stundenlisten<BR>angefordert. Bitte versuchen "
    "Sie es<BR>später erneut.";

}  // namespace

Answer ShowPeriodChoice(const RequestContext& context) {
  const Visit visit = ReadVisit(context, kReportMaxAge, {IdentifierPurpose::kView});
  if (!visit.fresh) return ExpiredPage(context, "Session ungültig");
  const VisitAccount user = UserOfVisit(context.database.KeptConnection(), visit);
  if (user.deactivated) return DeactivatedPage(context);
  if (!user) return ExpiredPage(context, "<BR>Session abgelaufen");
  const std::string identifier = HtmlEscape(visit.identifier);
  // select.html is filled with the same escaped identifier three times.
  return context.Page("select.html", {identifier, identifier, identifier});
}

const char* PeriodName(const std::string& period) {
  if (period == "1") return "des aktuellen Monats";
  if (period == "2") return "dieses und letztes Monats";
  if (period == "3") return "alle Monate";
  // An unknown period gives an empty phrase; the job text still carries the raw parameter.
  return "";
}

Answer RequestHoursList(const RequestContext& context) {
  const Visit visit = ReadVisit(context, kPeriodMaxAge, {IdentifierPurpose::kView});
  if (!visit.fresh) return ExpiredPage(context, "Session ungültig ");
  const std::string period = context.Params().ValueOrEmpty("Period");
  const std::string address = ClientAddress(context.request);
  if (auto refusal = InputRefusal({{period, kPeriodLimit}, {address, kAddressLimit}})) {
    return context.Page("dialog.html", {*refusal});
  }

  // One request, one mail: the job spends the visit's identifier (the
  // account's session counter goes up with it), and an account gets at most
  // kHoursListsPerHour lists an hour. The user row stays locked from the
  // check to the commit, so parallel requests with one identifier queue one.
  Answer answer;
  // Every path through the lambda sets answer and each attempt overwrites it, so the last
  // attempt's page is returned.
  RunTransactionWithRetries(context.database, [&](Connection& connection) {
    Transaction transaction(connection, Isolation::kReadCommitted);
    const VisitAccount user = LockUserOfVisit(connection, visit);
    if (!user) {
      answer = user.deactivated ? DeactivatedPage(context)
                                : ExpiredPage(context, "<BR>Session abgelaufen");
      return;
    }
    const std::vector<Row> recent = connection.Select(kCountRecentHoursLists, {UserNumber(visit)});
    // With the limit 5, a count of 4 lets this request make the fifth list; a count of 5 refuses
    // it. An empty result counts as none.
    if (!recent.empty() && std::stoll(recent.front().TextOrEmpty("lists")) >= kHoursListsPerHour) {
      answer = context.Page("dialog.html", {kTooManyHoursLists});
      return;
    }
    // The job text is kJobZeitMail with the period parameter appended, e.g. the prefix followed by
    // "2".
    connection.Execute(kInsertJob, {context.settings.Get("db_user"), address, UserNumber(visit),
                                    std::string(kJobZeitMail) + period});
    connection.Execute(kSpendIdentifiers, {UserNumber(visit)});
    transaction.Commit();
    // Built only after Commit, so the sent page never shows for a job that was not stored.
    answer = context.Page(
        "dialog.html",
        {"<BR>Hallo " + HtmlEscape(user->TextOrEmpty("Name")) + " ,<BR>" +
         "Die Stundenliste fuer den <BR>Zeitraum " + PeriodName(period) +
         "<BR>wurde an folgende Mail Adresse versandt:<BR>" +
         HtmlEscape(user->TextOrEmpty("MailAdress"))});
  });
  return answer;
}

}  // namespace stempeluhr
