#include "shell/line_ends.h"

#include <cstring>

namespace stempeluhr {

std::string NormalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  // Copies the runs between carriage returns whole: this runs twice for
  // every page, at every request.
  while (!text.empty()) {
    const void* found = std::memchr(text.data(), '\r', text.size());
    if (found == nullptr) {
      out.append(text);
      break;
    }
    const std::size_t cr = static_cast<const char*>(found) - text.data();
    out.append(text.substr(0, cr));
    out += '\n';
    text.remove_prefix(cr + 1);
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

}  // namespace stempeluhr
