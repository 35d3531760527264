// Asking for the hours list by mail: PeriodChoiceAction shows the choice of
// period, ReportRequestAction queues the mail job for the chosen one. Both
// take the visit's signed identifier from the "ID" parameter.
#pragma once

#include <string>

#include "shell/action.h"
#include "shell/routes.h"

namespace stempeluhr {

class PeriodChoiceAction : public Action {
 public:
  using Action::Action;
  void Get() override;
};

class ReportRequestAction : public Action {
 public:
  using Action::Action;
  void Get() override;
};

// The genitive phrase that completes "Zeitraum " for a period parameter;
// empty for anything but "1", "2" and "3".
const char* PeriodName(const std::string& period);

void RegisterReportRoutes(RouteTable& routes);

}  // namespace stempeluhr
