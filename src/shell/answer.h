// The one answer a request produces: status line, content type, body. Write
// it with CgiAnswerText(), which gives the exact bytes for standard output.
#pragma once

#include <string>

namespace stempeluhr {

inline constexpr char kContentType[] = "text/html";
inline constexpr char kCharset[] = "utf-8";

struct Answer {
  int status = 200;
  std::string reason = "OK";
  std::string body;
};

// "Status: <code> <reason>", "Content-Type: text/html; charset=utf-8",
// "Content-Length: <bytes of body>", "Cache-Control: no-store", a blank line,
// then the body. Nothing is kept by a browser or proxy: a clock page shown
// again by the back button after "Abmelden" would book for the previous user.
std::string CgiAnswerText(const Answer& answer);

}  // namespace stempeluhr
