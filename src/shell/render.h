// Page rendering: a template file of the installation filled with positional
// text values, relative to the working directory the web server starts the
// program in. A long-lived process keeps each template's text and checks the
// file with one stat() per render, so an edited template shows at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr {

// Fills the text of `file_name` with `values` and returns the body: every
// line end normalised to one line feed, a line feed after the last line. The
// file is read again whenever it changed (another file, size or time stamp)
// since this thread last read it. Throws AppError "Unable to open file
// \"<name>\"" or the placeholder errors of FormatTemplate().
std::string RenderTemplate(const std::string& file_name, const std::vector<std::string>& values);

}  // namespace stempeluhr
