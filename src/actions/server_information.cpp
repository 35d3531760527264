#include "actions/server_information.h"

#include "security/html_escape.h"

namespace stempeluhr {

std::string ServerInformationText(const Request& request) {
  static constexpr const char* kVariables[] = {"SERVER_ADDR",     "SERVER_SOFTWARE",
                                               "SERVER_NAME",     "GATEWAY_INTERFACE",
                                               "SERVER_PROTOCOL", "SERVER_PORT"};
  std::string text;
  for (const char* name : kVariables) {
    if (!text.empty()) text += "<BR>";
    text += name;
    text += ": ";
    // Set by the web server, but partly from the client (SERVER_NAME is the
    // Host header): escaped like every outside value.
    text += HtmlEscape(request.Variable(name));
  }
  return text;
}

void ServerInformationAction::Get() { Render("dialog.html", {ServerInformationText(request())}); }

void RegisterServerInformationRoutes(RouteTable& routes) {
  routes.Register<ServerInformationAction>("sysinfo");
}

}  // namespace stempeluhr
