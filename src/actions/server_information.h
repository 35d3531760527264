// The server information page: six CGI variables of the running request.
// Needs no login and no database.
#pragma once

#include <string>

#include "actions/request_context.h"

namespace stempeluhr {

Answer ShowServerInformation(const RequestContext& context);

// The page text: "SERVER_ADDR: <value>" and "<BR>NAME: <value>" for the
// other five, values HTML-escaped.
std::string ServerInformationText(const Request& request);

}  // namespace stempeluhr
