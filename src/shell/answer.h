// The one answer a request produces: status line, content type, body. Write
// it with CgiAnswerText(), which gives the exact bytes for standard output,
// with the headers that every answer of the program carries.
#pragma once

#include <string>

namespace stempeluhr {

inline constexpr char kContentType[] = "text/html";
inline constexpr char kCharset[] = "utf-8";

struct Answer {
  int status = 200;
  std::string reason = "OK";
  std::string body;
  // "5;url=terminal?T=..." for a page that gives way to another by itself
  // (a "Refresh" header, which works without script); empty: none.
  std::string refresh = {};
};

// "Status: <code> <reason>", "Content-Type: text/html; charset=utf-8",
// "Content-Length: <bytes of body>", "Cache-Control: no-store",
// "Content-Security-Policy: <policy>", "Refresh: <refresh>" when set,
// "X-Frame-Options: DENY", "Referrer-Policy: no-referrer",
// "X-Content-Type-Options: nosniff", a blank line, then the body.
// The policy allows only this site's own files (stylesheet, scripts), the
// one inline style of the 404 and 500 pages by its hash (error_page_style.h),
// forms sent only here, and no frame around any page: a framed clock page
// could be clicked through a disguise.
// Nothing is kept by a browser or proxy: a clock page shown again by the
// back button after "Abmelden" would book for the previous user. No page is
// shown in a frame (older browsers read X-Frame-Options, not the policy),
// and the identifier in a page's address never travels to another site in a
// Referer header.
std::string CgiAnswerText(const Answer& answer);

}  // namespace stempeluhr
