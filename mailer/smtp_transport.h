// Sends mail through an SMTP server with libcurl: smtp:// (STARTTLS as
// smtp_tls says) or smtps://, optional login, the EHLO name of the settings.
// SMTP 4xx, connection and TLS problems and a refused greeting are
// temporary; 5xx to the sender, a recipient or the mail is permanent. Each
// mail gets a fresh curl handle, so a connection that went bad cannot spoil
// the next mail.
#pragma once

#include <string>
#include <string_view>

#include "mail_transport.h"

namespace stempeluhr {

enum class SmtpTls {
  kAuto,      // STARTTLS when the server offers it
  kRequired,  // STARTTLS or no mail
  kOff,       // plain SMTP even when STARTTLS is offered
};

struct SmtpSettings {
  std::string url;   // smtp://host:port or smtps://host:port
  std::string user;  // empty: no login
  std::string password;
  SmtpTls tls = SmtpTls::kAuto;
  std::string ca_file;  // PEM file of trusted CAs besides the system's; empty: none
  bool tls_verify = true;
  std::string helo;            // the name the mailer greets with (EHLO)
  long timeout_seconds = 120;  // the whole exchange of one mail
};

class SmtpTransport : public MailTransport {
 public:
  explicit SmtpTransport(SmtpSettings settings);

  SendResult Send(const Envelope& envelope, const std::string& message) override;

 private:
  SmtpSettings settings_;
};

// How far one SMTP exchange got: the last command the mailer sent ("EHLO",
// "STARTTLS", "MAIL", "RCPT", "DATA", ...; empty while it waits for the
// greeting) and the server's last reply line.
struct SmtpExchange {
  std::string command;
  std::string reply;
};

// Classifies the end of one SMTP exchange: `curl_code` as libcurl returned
// it, `smtp_code` the server's last reply code (0 when there was none).
SendStatus ClassifySmtpResult(int curl_code, long smtp_code, const SmtpExchange& exchange);

// The failure in words an operator acts on: what went wrong (certificate not
// trusted, name mismatch, TLS refused, the server's refusal and of which
// command), then libcurl's own message. `verify_result` is the certificate
// check's result code from the TLS library (0: the chain was trusted).
std::string SmtpFailureText(int curl_code, long smtp_code, long verify_result,
                            const SmtpExchange& exchange, std::string_view curl_message);

// The URL libcurl is given: the server part of `url` and the EHLO name as
// its path (libcurl greets with the path).
std::string SmtpRequestUrl(std::string_view url, std::string_view helo);

// The host of an smtp:// or smtps:// URL, without brackets around IPv6.
std::string SmtpUrlHost(std::string_view url);

// localhost, 127.0.0.0/8 or ::1: a server on this machine.
bool IsLoopbackHost(std::string_view host);

}  // namespace stempeluhr
