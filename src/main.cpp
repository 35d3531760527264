// stempeluhr.cgi: one CGI request in, one answer out. The web server starts
// the program once per request with the template folder as working
// directory; nothing survives the request but the rows in the database.
#include <unistd.h>

#include <string>

#include "actions/account.h"
#include "actions/clock.h"
#include "actions/hours.h"
#include "actions/login.h"
#include "actions/report.h"
#include "actions/server_information.h"
#include "shell/answer.h"
#include "shell/app_error.h"
#include "shell/cgi_input.h"
#include "shell/dispatch.h"
#include "shell/routes.h"
#include "shell/settings.h"
#include "store/database.h"
#include "store/time_zone.h"

namespace {

using namespace stempeluhr;

RouteTable BuildRoutes() {
  RouteTable routes;
  RegisterLoginRoutes(routes);
  RegisterClockRoutes(routes);
  RegisterReportRoutes(routes);
  RegisterHoursRoutes(routes);
  RegisterAccountRoutes(routes);
  RegisterServerInformationRoutes(routes);
  return routes;
}

Answer Serve() {
  RequestOrAnswer input = ReadCgiRequest();
  if (auto* refusal = std::get_if<Answer>(&input)) return *refusal;
  const Request& request = std::get<Request>(input);
  try {
    const Settings settings =
        Settings::Load(SettingsPath(request.Variable("STEMPELUHR_CONFIG").c_str()));
    UseTimeZone(settings);
    Database database(settings);
    return Dispatch(request, settings, BuildRoutes(), database);
  } catch (const std::exception& failure) {
    return ErrorAnswer(failure);
  }
}

void WriteAll(const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, left);
    if (written <= 0) return;  // the web server went away; nobody to tell
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

int main() {
  WriteAll(CgiAnswerText(Serve()));
  return 0;
}
