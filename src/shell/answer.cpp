#include "shell/answer.h"

namespace stempeluhr {

std::string CgiAnswerText(const Answer& answer) {
  std::string text;
  text.reserve(answer.body.size() + 128);
  text += "Status: " + std::to_string(answer.status) + " " + answer.reason + "\r\n";
  text += std::string("Content-Type: ") + kContentType + "; charset=" + kCharset + "\r\n";
  text += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  text += "Cache-Control: no-store\r\n\r\n";
  text += answer.body;
  return text;
}

}  // namespace stempeluhr
