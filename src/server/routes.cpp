/*
 * Matches request paths against registered patterns and builds the program's table of pages.
 * Patterns are lower-cased when registered, while a path is compared as it arrives, so its letters
 * must already be in lower case to match.
 */
#include "server/routes.h"

#include "actions/account.h"
#include "actions/clock.h"
#include "actions/clock_page.h"
#include "actions/hours.h"
#include "actions/late_leave.h"
#include "actions/login.h"
#include "actions/logout.h"
#include "actions/mail_confirmation.h"
#include "actions/password_change.h"
#include "actions/password_reset.h"
#include "actions/report.h"
#include "actions/server_information.h"
#include "actions/terminal.h"
#include "shell/app_error.h"
#include "shell/ascii.h"

namespace stempeluhr {
namespace {

// find returns npos when there is no "?", and substr(0, npos) keeps the whole text; for example,
// "/hours?week=3" becomes "hours", and "/" becomes empty.
std::string_view CutForMatching(std::string_view text) {
  text = text.substr(0, text.find('?'));
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  return text;
}

}  // namespace

bool RouteMatches(std::string_view pattern, std::string_view path) {
  // With the leading slash gone, equal level lists are exactly equal texts:
  // a trailing "/" on the path is an extra (empty) level and fails, and so
  // does the empty path against any pattern of this program.
  return CutForMatching(pattern) == CutForMatching(path);
}

void RouteTable::Register(std::string_view pattern, Handlers handlers, bool is_default) {
  std::string lowered = AsciiLowered(pattern);
  for (const Route& route : routes_) {
    // Duplicates are found after lower-casing, so "Report" and "report" count as the same pattern.
    if (route.pattern == lowered) throw AppError("Route \"" + lowered + "\" is already registered");
    if (is_default && route.is_default) throw AppError("There is already a default route");
  }
  routes_.push_back(Route{std::move(lowered), handlers, is_default});
}

// A matching route wins even when the default route comes earlier in the list; the default is kept
// aside only for the case where nothing matches.
const Route* RouteTable::Find(std::string_view path) const {
  const Route* fallback = nullptr;
  for (const Route& route : routes_) {
    if (RouteMatches(route.pattern, path)) return &route;
    if (route.is_default && fallback == nullptr) fallback = &route;
  }
  return fallback;
}

RouteTable ProgramRoutes() {
  RouteTable routes;
  // The leading "/" stays in the stored pattern but is removed when matching, so this route serves
  // "welcome" just as the others serve their names. The table registers no default route, so Find
  // returns nullptr for an unknown path and Dispatch answers 404.
  routes.Register("/welcome", {.post = &LogIn});
  routes.Register("settings", {.get = &ClockInOrOut});
  routes.Register("report", {.get = &ShowPeriodChoice});
  routes.Register("repperiod", {.get = &RequestHoursList});
  routes.Register("hours", {.get = &ShowHoursPage});
  routes.Register("account", {.post = &CreateOrUpdateAccount});
  routes.Register("approve", {.get = &ActivateAccount});
  routes.Register("sysinfo", {.get = &ShowServerInformation});
  routes.Register("clock", {.get = &ShowClockPage});
  routes.Register("logout", {.get = &LogOut});
  routes.Register("password", {.get = &ShowPasswordForm, .post = &ChangePassword});
  routes.Register("forgot", {.get = &ShowForgotForm, .post = &RequestPasswordReset});
  routes.Register("reset", {.get = &ShowResetForm, .post = &ResetPassword});
  routes.Register("confirm", {.get = &ConfirmMailAddress});
  routes.Register("leave", {.post = &EnterLeaveTime});
  routes.Register("terminal", {.get = &ShowTerminal, .post = &TerminalScan});
  return routes;
}

}  // namespace stempeluhr
