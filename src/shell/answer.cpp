/*
 * Assembles the CGI header block and body of an answer. The Content-Security-Policy is built per
 * call from fixed parts and the hash of the error pages' inline style.
 */
#include "shell/answer.h"

#include "shell/error_page_style.h"

namespace stempeluhr {

namespace {

std::string ContentSecurityPolicy() {
  // The hash text already carries its "sha256-" prefix, so it only needs the surrounding single
  // quotes to become a style-src source.
  std::string policy = "default-src 'self'; style-src 'self' '";
  policy += kErrorPageStyleHash;
  policy += "'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'";
  return policy;
}

}  // namespace

std::string CgiAnswerText(const Answer& answer) {
  std::string text;
  // The 512 extra bytes are room for the headers, so appending usually needs no reallocation.
  text.reserve(answer.body.size() + 512);
  text += "Status: " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
  text += std::string("Content-Type: ") + kContentType + "; charset=" + kCharset + "\r\n";
  text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  text += "Cache-Control: no-store\r\n";
  text += "Content-Security-Policy: " + ContentSecurityPolicy() + "\r\n";
  if (!answer.refresh.empty()) text += "Refresh: " + answer.refresh + "\r\n";
  // The empty line after the last header ends the header block, and the body follows it.
  text +=
      "X-Frame-Options: DENY\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "X-Content-Type-Options: nosniff\r\n\r\n";
  text += answer.body;
  return text;
}

}  // namespace stempeluhr
