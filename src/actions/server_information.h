// The server information page: six CGI variables of the running request.
// Needs no login and no database.
#pragma once

#include "shell/action.h"
#include "shell/routes.h"

namespace stempeluhr {

class ServerInformationAction : public Action {
 public:
  using Action::Action;
  void Get() override;
};

// The page text: "SERVER_ADDR: <value>" and "<BR>NAME: <value>" for the
// other five, values HTML-escaped.
std::string ServerInformationText(const Request& request);

void RegisterServerInformationRoutes(RouteTable& routes);

}  // namespace stempeluhr
