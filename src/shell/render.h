// Page rendering: a template file of the installation filled with positional
// text values. The file is read at every call (nothing is cached), relative to
// the working directory the web server starts the program in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr {

// Reads `file_name`, fills its placeholders with `values` and returns the
// body: every line end normalised to one line feed, a line feed after the
// last line. Throws AppError "Unable to open file \"<name>\"" or the
// placeholder errors of FormatTemplate().
std::string RenderTemplate(const std::string& file_name, const std::vector<std::string>& values);

}  // namespace stempeluhr
