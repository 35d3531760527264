// "Abmelden": ends the visit. Every identifier the account was given before
// is refused from then on (the session counter goes up), and the answer is
// the login form.
#pragma once

#include "actions/request_context.h"

namespace stempeluhr {

// GET "logout?ID=": any correctly signed identifier of a visit, whatever its
// age (a page left open for hours must still end its visit).
Answer LogOut(const RequestContext& context);

}  // namespace stempeluhr
