// The pages the shell answers with itself: the 404 page and the 500 page.
// Both are built from one fixed HTML skeleton, not from template files, so
// they work when the installation's templates are missing. The results are
// answer bodies as sent: every line ends with one line feed.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "shell/answer.h"
#include "shell/app_error.h"

namespace stempeluhr {

// The page skeleton with its four places filled in order: title, heading,
// message, extra text (the first version's HTML(ATitle, AError, AMsg,
// ATrace)). Inserts the texts as they are (they are markup).
std::string SkeletonPage(std::string_view title, std::string_view heading, std::string_view message,
                         std::string_view extra);

// The 404 page with a link to `home_url` (a settings value, escaped for the
// attribute).
std::string NotFoundPage(std::string_view home_url);

// The 500 page: `message` is escaped and put in place of every "@error",
// `trace` (markup as made by TraceText()) in place of every "@trace"; both
// markers in any letter case. Inserted texts are never searched for markers.
std::string ErrorPage(std::string_view message, std::string_view trace);

// The 500 answer for a failure that ended a request: its message, and for an
// AppError the trace line of where it was raised.
Answer ErrorAnswer(const std::exception& failure);

// The trace lines of the 500 page for `error`: its code location as
// "file:line function" (file relative to the source folder), escaped, and
// followed by "<br />".
std::string TraceText(const AppError& error);

}  // namespace stempeluhr
