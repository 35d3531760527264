// Turns one request into its answer: route lookup, the action's handler for
// the method, and the shell's own 404, 405 and 500 answers. This is the one
// place where failures of the actions are caught.
#pragma once

#include "shell/answer.h"
#include "shell/request.h"
#include "shell/routes.h"
#include "shell/settings.h"

namespace stempeluhr {

inline constexpr char kMethodNotAllowedBody[] =
    "HTTP method not allowed for the requested resource.\n";

Answer Dispatch(const Request& request, const Settings& settings, const RouteTable& routes,
               Database& database);

// The 500 answer for a failure; its body replaces anything rendered before.
Answer ErrorAnswer(const std::exception& failure);

}  // namespace stempeluhr
