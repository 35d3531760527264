// Login: checks name and password against the user table and opens a visit
// with a fresh signed session identifier on the clock-in or clock-out page.
#pragma once

#include "shell/action.h"
#include "shell/routes.h"

namespace stempeluhr {

class LoginAction : public Action {
 public:
  using Action::Action;
  void Post() override;
};

void RegisterLoginRoutes(RouteTable& routes);

}  // namespace stempeluhr
