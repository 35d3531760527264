// Mail composition with hostile stored values: whatever a user put into his
// name (or a period's text), the mail has only the header lines the mailer
// writes, CRLF line ends, no line that is a lone "." (which would end
// the SMTP data early), and no line longer than RFC 5322 allows.
// Input: display name, body text, subject, recipient address, attachment,
// separated by zero bytes (missing pieces are empty).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "mime_message.h"
#include "shell/app_error.h"

using stempeluhr::fuzz::Check;

namespace {

constexpr std::string_view kKnownHeaders[] = {
    "Date:",           "From:",         "To:",
    "Subject:",        "Message-ID:",   "MIME-Version:",
    "Auto-Submitted:", "Content-Type:", "Content-Transfer-Encoding:",
};

bool IsKnownHeaderLine(std::string_view line) {
  if (line.starts_with(" ") || line.starts_with("\t")) return true;  // folded
  for (const auto name : kKnownHeaders) {
    if (line.starts_with(name)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  for (int i = 0; i < 5; ++i) {
    const auto zero = input.find('\0');
    pieces.emplace_back(input.substr(0, zero));
    input = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
  }
  // Names are at most 100 characters when they are stored and subjects are
  // the mailer's own: both stay within what a user can bring about.
  constexpr std::size_t kLongestText = 400;
  if (pieces[0].size() > kLongestText) pieces[0].resize(kLongestText);
  if (pieces[2].size() > kLongestText) pieces[2].resize(kLongestText);
  stempeluhr::MailMessage message;
  message.from = "stempeluhr@example.org";
  message.to_name = pieces[0];
  message.text = pieces[1];
  message.subject = pieces[2];
  message.to = pieces[3].empty() ? "anna@example.com" : pieces[3];
  if (!pieces[4].empty()) {
    message.attachments.push_back({"stunden.csv", "text/csv; charset=utf-8", pieces[4]});
  }

  std::string mail;
  try {
    mail = stempeluhr::ComposeMime(message, 1761638700, "stempeluhr.1.1@example.org");
  } catch (const stempeluhr::AppError&) {
    // Refused: an address that is none, a line break in the subject.
    return 0;
  }
  bool in_headers = true;
  std::size_t start = 0;
  while (start < mail.size()) {
    auto end = mail.find("\r\n", start);
    if (end == std::string::npos) end = mail.size();  // the last line needs no CRLF
    const std::string_view line(mail.data() + start, end - start);
    Check(line.find_first_of("\r\n") == std::string_view::npos, "no bare CR or LF");
    Check(line != ".", "no line of a lone dot");
    Check(line.size() <= 998, "no line longer than 998 characters");
    if (line.empty()) in_headers = false;
    if (in_headers && !IsKnownHeaderLine(line)) {
      std::fprintf(stderr, "unknown header line: %.*s\n", static_cast<int>(line.size()),
                   line.data());
      Check(false, "only the mailer's header lines");
    }
    start = end + 2;
  }
  return 0;
}
