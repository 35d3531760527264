// Asking for the hours list by mail: ShowPeriodChoice shows the choice of
// period, RequestHoursList queues the mail job for the chosen one. Both take
// the visit's signed identifier from the "ID" parameter.
#pragma once

#include <string>

#include "actions/request_context.h"

namespace stempeluhr {

Answer ShowPeriodChoice(const RequestContext& context);
Answer RequestHoursList(const RequestContext& context);

// The genitive phrase that completes "Zeitraum " for a period parameter;
// empty for anything but "1", "2" and "3".
const char* PeriodName(const std::string& period);

}  // namespace stempeluhr
