// "Meine Stunden": the hours of one calendar month as a page, for the user of
// the visit's signed identifier ("ID", valid as long as the period choice).
// "Monat" ("2026-11") chooses the month; without it, the current month.
#pragma once

#include "actions/request_context.h"

namespace stempeluhr {

Answer ShowHoursPage(const RequestContext& context);

}  // namespace stempeluhr
