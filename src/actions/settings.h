// Clocking in and out (TSettings) and asking for the hours list by mail
// (Treport shows the period choice, TrepPeriod queues the mail job). All
// three take the visit's signed identifier from the "ID" parameter.
#pragma once

#include "shell/action.h"
#include "shell/routes.h"

namespace stempeluhr {

class TSettings : public TBrookAction {
 public:
  using TBrookAction::TBrookAction;
  void Get() override;
};

class Treport : public TBrookAction {
 public:
  using TBrookAction::TBrookAction;
  void Get() override;
};

class TrepPeriod : public TBrookAction {
 public:
  using TBrookAction::TBrookAction;
  void Get() override;
};

// The genitive phrase that completes "Zeitraum " for a period parameter;
// empty for anything but "1", "2" and "3".
const char* PeriodName(const std::string& period);

void RegisterSettingsRoutes(RouteTable& routes);

}  // namespace stempeluhr
