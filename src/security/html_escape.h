// HTML escaping of every outside value (request, row, address, environment)
// before it goes into a page: & < > " ' become entities.
#pragma once

#include <string>
#include <string_view>

namespace stempeluhr {

std::string HtmlEscape(std::string_view text);

}  // namespace stempeluhr
