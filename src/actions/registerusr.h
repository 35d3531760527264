// Accounts: TAccount creates an account (state "Z", with its activation-mail
// job) or changes the mail address of an existing one; TApprove activates a
// new account through the signed link of the activation mail.
#pragma once

#include "shell/action.h"
#include "shell/routes.h"

namespace stempeluhr {

class TAccount : public TBrookAction {
 public:
  using TBrookAction::TBrookAction;
  void Post() override;
};

class TApprove : public TBrookAction {
 public:
  using TBrookAction::TBrookAction;
  void Get() override;
};

void RegisterAccountRoutes(RouteTable& routes);

}  // namespace stempeluhr
