// How a composed mail leaves the mailer, and how the outcome is reported:
// sent (the server took it), a temporary failure worth another try later, or
// a permanent one that no retry can cure. Implementations: SmtpTransport,
// FileTransport. One transport is used by one thread.
#pragma once

#include <string>

namespace stempeluhr {

enum class SendStatus { kSent, kTemporary, kPermanent };

struct SendResult {
  SendStatus status = SendStatus::kSent;
  std::string detail;  // for the log and jobs.lastError; never a password
};

struct Envelope {
  std::string from;   // checked mail address
  std::string to;     // checked mail address
  std::string label;  // names the mail in logs and file names ("job-17")
};

class MailTransport {
 public:
  virtual ~MailTransport() = default;
  virtual SendResult Send(const Envelope& envelope, const std::string& message) = 0;
};

}  // namespace stempeluhr
