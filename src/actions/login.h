// Login: checks name and password against the user table and opens a visit
// with a fresh signed session identifier on the clock-in or clock-out page.
#pragma once

#include "actions/request_context.h"

namespace stempeluhr {

// POST of the login form ("usertxt", "passtxt").
Answer LogIn(const RequestContext& context);

}  // namespace stempeluhr
