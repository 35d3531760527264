// Accounts: AccountAction creates an account (state "Z", with its activation-mail
// job) or changes the mail address of an existing one; ActivationAction activates a
// new account through the signed link of the activation mail.
#pragma once

#include "shell/action.h"
#include "shell/routes.h"

namespace stempeluhr {

class AccountAction : public Action {
 public:
  using Action::Action;
  void Post() override;
};

class ActivationAction : public Action {
 public:
  using Action::Action;
  void Get() override;
};

void RegisterAccountRoutes(RouteTable& routes);

}  // namespace stempeluhr
