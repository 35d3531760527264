// `unlock`: forgets the counted sign-in attempts (`throttle_attempts`) of an
// account or of a client address, so that the pause they caused ends at once
// (a user locked out by someone guessing, a shared office address). The
// failed logins and the password reset requests are counted apart; unlock
// removes both.
#pragma once

#include <string>

#include "admin_context.h"

namespace stempeluhr::admin {

// The attempts of the account named `name`. Refused when there is none.
void UnlockAccount(AdminContext& context, const std::string& name);

// The attempts counted for `address`, as the web program counted it.
void UnlockAddress(AdminContext& context, const std::string& address);

}  // namespace stempeluhr::admin
