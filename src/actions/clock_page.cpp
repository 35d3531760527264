/*
 * Renders the clock page from a user row, picking Gehen.html or Kommen.html by its LastIn letter.
 * A stale clock-in leads to the forgotten clock-out page instead. ShowClockPage checks a view
 * identifier, reloads the account row and issues a fresh clock identifier before rendering.
 */
#include "actions/clock_page.h"

#include <ctime>

#include "actions/late_leave.h"
#include "actions/visit.h"
#include "security/client_address.h"
#include "shell/html_escape.h"
#include "store/database.h"

namespace stempeluhr {
namespace {

constexpr std::int32_t kClockPageMaxAge = 2;

}  // namespace

Answer ClockPage(const RequestContext& context, const std::string& name, const Row& user,
                 const std::string& clock_identifier, const std::string& view_identifier) {
  // The letter comes from the row as read, not from the identifier.
  const std::string state = user.TextOrEmpty("LastIn");
  // Clocked in since yesterday: "Gehen" would book the night.
  if (const auto since = user.Time("LastTime");
      state == "K" && since && ClockOutLooksForgotten(*since, std::time(nullptr))) {
    // An empty message shows the forgotten page with no reason above its choices.
    return ForgottenClockOutPage(context, name, user, clock_identifier, view_identifier, "");
  }
  // Five values in template order: escaped name, last booking time, state letter, then the two
  // identifiers as the caller passed them.
  return context.Page(state == "K" ? "Gehen.html" : "Kommen.html",
                      {HtmlEscape(name), HtmlEscape(DateTimeText(user.Time("LastTime"))),
                       HtmlEscape(state), clock_identifier, view_identifier});
}

Answer ShowClockPage(const RequestContext& context) {
  const Visit visit = ReadVisit(context, kClockPageMaxAge, {IdentifierPurpose::kView});
  if (!visit.fresh) return ExpiredPage(context, "Session ungültig");
  const VisitAccount user = UserOfVisit(context.database.KeptConnection(), visit);
  if (user.deactivated) return DeactivatedPage(context);
  // Only a clocked-in or clocked-out account gets the page; "Z" or any other letter counts as an
  // expired session.
  if (!user || (visit.state != "K" && visit.state != "G")) {
    return ExpiredPage(context, SessionExpiredMessage(ClientAddress(context.request)));
  }
  // The visit's identifier is passed on as it is: its age keeps counting
  // from the login.
  return ClockPage(context, user->TextOrEmpty("Name"), *user,
                   IssueIdentifier(context, *user, IdentifierPurpose::kClock, std::time(nullptr)),
                   HtmlEscape(visit.identifier));
}

}  // namespace stempeluhr
