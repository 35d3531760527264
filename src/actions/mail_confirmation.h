// Confirming a changed mail address: the account form keeps an activated
// account's new address waiting and the mail process sends a link to it;
// GET "confirm?ID=" (valid 24 hours, spent once used or once another address
// waits) makes it the account's address.
#pragma once

#include "actions/request_context.h"

namespace stempeluhr {

Answer ConfirmMailAddress(const RequestContext& context);

}  // namespace stempeluhr
