// Line ends of an answer body: the body is a list of lines, each sent with
// one line feed after it. NormalizeLineEnds() turns any text into that form,
// so rendered pages and the shell's own pages end their lines the same way.
#pragma once

#include <string>
#include <string_view>

namespace stempeluhr {

// Every line end (LF, CR, or CR LF) becomes one LF, and a text whose last line
// has no line end gets one. A line end at the very end starts no further
// line, so "" stays "" and "A\r\n" becomes "A\n".
std::string NormalizeLineEnds(std::string_view text);

}  // namespace stempeluhr
