// Clocking in and out: the button of the clock page, with the visit's signed
// identifier in the "ID" parameter, records "Kommen" or "Gehen".
#pragma once

#include "actions/request_context.h"

namespace stempeluhr {

// GET of the clock button.
Answer ClockInOrOut(const RequestContext& context);

}  // namespace stempeluhr
