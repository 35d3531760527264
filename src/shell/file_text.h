// Reads a whole small file (a template, the settings file) with plain POSIX
// calls: no iostreams, whose locale set-up would cost every request start.
#pragma once

#include <string>

namespace stempeluhr {

// Appends the file's bytes to `content`; false when it cannot be opened or
// read (missing, no permission, a directory).
bool ReadFileText(const std::string& path, std::string& content);

}  // namespace stempeluhr
