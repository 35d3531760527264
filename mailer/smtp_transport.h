// Sends mail through an SMTP server with libcurl: smtp:// (STARTTLS when the
// server offers it) or smtps://, optional login. SMTP 4xx and connection
// problems are temporary, 5xx permanent. Each mail gets a fresh curl handle,
// so a connection that went bad cannot spoil the next mail.
#pragma once

#include <string>

#include "mail_transport.h"

namespace stempeluhr {

struct SmtpSettings {
  std::string url;   // smtp://host:port or smtps://host:port
  std::string user;  // empty: no login
  std::string password;
  long timeout_seconds = 120;  // the whole exchange of one mail
};

class SmtpTransport : public MailTransport {
 public:
  explicit SmtpTransport(SmtpSettings settings);

  SendResult Send(const Envelope& envelope, const std::string& message) override;

 private:
  SmtpSettings settings_;
};

// Classifies the end of one SMTP exchange: `curl_code` as libcurl returned
// it, `smtp_code` the server's last reply code (0 when there was none).
SendStatus ClassifySmtpResult(int curl_code, long smtp_code);

}  // namespace stempeluhr
