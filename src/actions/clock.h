// Clocking in and out: the button of the clock page, with the visit's signed
// identifier in the "ID" parameter, records "Kommen" or "Gehen".
#pragma once

#include "shell/action.h"
#include "shell/routes.h"

namespace stempeluhr {

class ClockAction : public Action {
 public:
  using Action::Action;
  void Get() override;
};

void RegisterClockRoutes(RouteTable& routes);

}  // namespace stempeluhr
