#include "actions/server_information.h"

#include "shell/html_escape.h"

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

Answer ShowServerInformation(const RequestContext& context) {
  return context.Page("dialog.html", {ServerInformationText(context.request)});
}

}  // namespace stempeluhr
