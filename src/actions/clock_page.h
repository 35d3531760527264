// The clock page: "Kommen.html" for a clocked-out account, "Gehen.html" for a
// clocked-in one, with the button that books the event. The login opens it;
// "Meine Stunden" leads back to it (GET "clock"), with a fresh identifier
// for the clock event.
#pragma once

#include <string>

#include "actions/request_context.h"
#include "store/row.h"

namespace stempeluhr {

// The page for `user` (its row as read): the name as given (escaped here),
// the last booking, the state, the identifier that books the clock event,
// and the one for the visit's other pages (report, hours, password, logout).
Answer ClockPage(const RequestContext& context, const std::string& name, const Row& user,
                 const std::string& clock_identifier, const std::string& view_identifier);

// GET "clock?ID=": a visit's identifier, at most 2 minutes after it was
// issued, so that an hours page left open does not become a way to book.
Answer ShowClockPage(const RequestContext& context);

}  // namespace stempeluhr
