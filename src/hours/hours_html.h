// The hours list as the HTML of the "Meine Stunden" page: a table of the
// periods with a sum row per day, the month's total in hours:minutes and
// decimal hours, and the marks and notes of the mailed list. Every value is
// HTML-escaped; the fragment goes into the page template as one value.
#pragma once

#include <string>

#include "hours/hours_list.h"

namespace stempeluhr {

// `title` names the list's period ("November 2026") in the table caption and
// in the text for an empty list.
std::string HoursListHtml(const HoursList& list, const std::string& title);

}  // namespace stempeluhr
