// Accounts: CreateOrUpdateAccount creates an account (state "Z", with its
// activation-mail job) or changes the mail address of an existing one;
// ActivateAccount activates a new account through the signed link of the
// activation mail.
#pragma once

#include "actions/request_context.h"

namespace stempeluhr {

// POST of the registration form.
Answer CreateOrUpdateAccount(const RequestContext& context);
// GET of the activation link.
Answer ActivateAccount(const RequestContext& context);

}  // namespace stempeluhr
