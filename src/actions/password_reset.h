// "Passwort vergessen": GET "forgot" shows the form (name or mail address),
// POST "forgot" queues a mail with a reset link for a matching activated
// account and answers the same whether or not one matched. The link leads
// to GET "reset?ID=" (the form for the new password, typed twice) and POST
// "reset" sets it. A link is valid 60 minutes and spent once the password
// changes in any way.
#pragma once

#include "actions/request_context.h"

namespace stempeluhr {

Answer ShowForgotForm(const RequestContext& context);
Answer RequestPasswordReset(const RequestContext& context);
Answer ShowResetForm(const RequestContext& context);
Answer ResetPassword(const RequestContext& context);

}  // namespace stempeluhr
