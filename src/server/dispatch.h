// Turns one request into its answer: route lookup, the handler of the
// request method, and the 404 and 405 answers. Failures are not caught here
// but around the whole request (Worker::Serve).
#pragma once

#include "actions/request_context.h"
#include "server/routes.h"
#include "shell/answer.h"

namespace stempeluhr {

inline constexpr char kMethodNotAllowedBody[] =
    "HTTP method not allowed for the requested resource.\n";

Answer Dispatch(const RouteTable& routes, const RequestContext& context);

}  // namespace stempeluhr
