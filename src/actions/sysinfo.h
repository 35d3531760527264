// The server information page: six CGI variables of the running request.
// Needs no login and no database.
#pragma once

#include "shell/action.h"
#include "shell/routes.h"

namespace stempeluhr {

class TSysinfo : public TBrookAction {
 public:
  using TBrookAction::TBrookAction;
  void Get() override;
};

// The page text: "SERVER_ADDR: <value>" and "<BR>NAME: <value>" for the
// other five, values HTML-escaped.
std::string SysinfoText(const Request& request);

void RegisterSysinfoRoutes(RouteTable& routes);

}  // namespace stempeluhr
