// HTML escaping of every outside value (request, row, address, environment)
// before it goes into a page: & < > " ' become entities. Header-only so the
// shell's own error pages can use it without linking the security library.
#pragma once

#include <string>
#include <string_view>

namespace stempeluhr {

inline std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace stempeluhr
