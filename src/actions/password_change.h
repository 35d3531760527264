// Changing one's own password: GET "password?ID=" shows the form (the old
// password, the new one twice), POST "password" with "ID", "passtxt",
// "Passwrd" and "Passwrd2" sets it. A wrong old password counts as a failed
// login; the change ends every visit of the account.
#pragma once

#include "actions/request_context.h"

namespace stempeluhr {

Answer ShowPasswordForm(const RequestContext& context);
Answer ChangePassword(const RequestContext& context);

}  // namespace stempeluhr
