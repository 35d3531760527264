// The mailer's SMTP settings and the words its log uses for a failed
// exchange: TLS modes, certificate checks allowed off only on the loopback,
// the EHLO name, and which refusals are worth another try.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "mailer_settings.h"
#include "shell/settings.h"
#include "smtp_transport.h"
#include "support/cgi_runner.h"
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::AppErrorMessage;

constexpr long kHostnameMismatch = 62;  // OpenSSL's X509_V_ERR_HOSTNAME_MISMATCH

// Prepends a public URL, a session key and a sender address to the lines under test, so each case
// states only the SMTP keys it is about; "test.conf" is the source name that every expected
// message quotes.
MailerSettings Load(const std::string& lines) {
  return LoadMailerSettings(
      Settings::Parse("public_url = https://zeit.example.org/\nsession_key = k\n"
                      "mail_from = stempeluhr@zeit.example.org\n" +
                          lines,
                      "test.conf"));
}

TEST(SmtpSettingsTest, TlsSettings) {
  // With only smtp_url given, TLS is auto, certificates are checked and no CA file is set.
  const MailerSettings defaults = Load("smtp_url = smtp://mail.example.org:25\n");
  EXPECT_EQ(defaults.smtp.tls, SmtpTls::kAuto);
  EXPECT_TRUE(defaults.smtp.tls_verify);
  EXPECT_EQ(defaults.smtp.ca_file, "");
  // smtp_tls accepts the words required and off; any other word is refused in kRefused below.
  EXPECT_EQ(Load("smtp_url = smtp://x.org\nsmtp_tls = required\n").smtp.tls, SmtpTls::kRequired);
  EXPECT_EQ(Load("smtp_url = smtp://x.org\nsmtp_tls = off\n").smtp.tls, SmtpTls::kOff);

  // Unchecked certificates only for a server on this machine.
  for (const char* url : {"smtp://localhost:25", "smtp://127.0.0.1:2525", "smtps://[::1]:465",
                          "smtp://127.1.2.3", "smtp://LOCALHOST"}) {
    // The trace names the URL, so a failure shows which of the several hosts in one loop broke.
    SCOPED_TRACE(url);
    EXPECT_FALSE(
        Load(std::string("smtp_url = ") + url + "\nsmtp_tls_verify = false\n").smtp.tls_verify);
  }
  // Every refused host gets this one message.
  const std::string loopback_only =
      "Setting \"smtp_tls_verify\" in \"test.conf\" may be false only for a mail server on the "
      "loopback (localhost, 127.0.0.1, ::1)";
  for (const char* url : {"smtp://mail.example.org", "smtp://127.0.0.1.example.org",
                          "smtp://localhost.example.org", "smtp://10.0.0.1", "smtp://[::2]:25",
                          "smtp://user@mail.example.org:25", "smtp://127.0.0.256"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(AppErrorMessage(
                  [&] { Load(std::string("smtp_url = ") + url + "\nsmtp_tls_verify = false\n"); }),
              loopback_only);
  }

  static const struct {
    const char* lines;
    const char* message;
  } kRefused[] = {
      {"smtp_url = smtp://x.org\nsmtp_tls = maybe\n",
       "Setting \"smtp_tls\" in \"test.conf\" must be auto, required or off"},
      {"smtp_url = smtps://x.org\nsmtp_tls = off\n",
       "Setting \"smtp_tls\" in \"test.conf\" cannot be off for an smtps:// server"},
      {"smtp_url = smtp://localhost\nsmtp_tls_verify = no\n",
       "Setting \"smtp_tls_verify\" in \"test.conf\" must be true or false"},
      {"smtp_url = smtp://x.org\nsmtp_ca_file = /nonexistent/ca.pem\n",
       "Setting \"smtp_ca_file\" in \"test.conf\" names a file that cannot be read"},
      {"smtp_url = smtp://x.org\nsmtp_helo = evil/path?x\n",
       "Setting \"smtp_helo\" in \"test.conf\" is not a host name"},
      {"smtp_url = smtp://x.org\nsmtp_helo = a b\n",
       "Setting \"smtp_helo\" in \"test.conf\" is not a host name"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.lines);
    // Each case is checked against the full message text, not just that loading failed.
    EXPECT_EQ(AppErrorMessage([&] { Load(c.lines); }), c.message);
  }
  // The loader accepts a file that holds only a PEM header line, and the path comes back
  // unchanged.
  const testing::TempDir dir;
  const std::string ca = dir.Write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
  EXPECT_EQ(Load("smtp_url = smtp://x.org\nsmtp_ca_file = " + ca + "\n").smtp.ca_file, ca);
}

// DefaultHeloName keeps a well-formed dotted host name such as mail.example.net. An empty name, a
// name without a dot, localhost, names ending in .localdomain or .local, and a name with an
// underscore fall back to the domain of the sender address, here zeit.example.org.
TEST(SmtpSettingsTest, HeloName) {
  static const struct {
    const char* host_name;
    const char* helo;
  } kCases[] = {
      {"vm", "zeit.example.org"},
      {"", "zeit.example.org"},
      {"localhost", "zeit.example.org"},
      {"vm.localdomain", "zeit.example.org"},
      {"vm.local", "zeit.example.org"},
      {"mail.example.net", "mail.example.net"},
      {"bad_name.example.net", "zeit.example.org"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host_name);
    EXPECT_EQ(DefaultHeloName(c.host_name, "stempeluhr@zeit.example.org"), c.helo);
  }
  // An explicit smtp_helo replaces the default, and an address literal in brackets is taken as a
  // host name.
  EXPECT_EQ(Load("smtp_url = smtp://x.org\nsmtp_helo = host.example.com\n").smtp.helo,
            "host.example.com");
  EXPECT_EQ(Load("smtp_url = smtp://x.org\nsmtp_helo = [192.0.2.1]\n").smtp.helo, "[192.0.2.1]");

  // libcurl greets with the URL's path.
  EXPECT_EQ(SmtpRequestUrl("smtp://mail.example.org:25", "h.example.org"),
            "smtp://mail.example.org:25/h.example.org");
  // A path already in smtp_url is replaced, not extended, so the greeting never carries old.name.
  EXPECT_EQ(SmtpRequestUrl("smtps://mail.example.org/old.name", "h.example.org"),
            "smtps://mail.example.org/h.example.org");
}

// The lease bounds how long a killed mailer's job waits; too short a lease
// could run out between two renewals.
TEST(SmtpSettingsTest, LeaseSecondsWithinBounds) {
  const std::string smtp = "smtp_url = smtp://x.org\n";
  // Without mail_lease_seconds the lease is 30 seconds.
  EXPECT_EQ(Load(smtp).lease_seconds, 30);
  static const struct {
    const char* value;
    int lease_seconds;  // 0: refused; an empty value takes the default, as for every number
  } kCases[] = {
      {"3", 3},   {"4", 4}, {"30", 30}, {"3600", 3600}, {"2", 0},   {"3601", 0},
      {"0", 0},   {"-30", 0}, {"30s", 0}, {"", 30},     {"3.5", 0}, {"99999999999", 0},
  };
  // The range is 3 to 3600 inclusive: 2 and 3601 fall just outside. Signs, units, decimals and a
  // value too large for an int are all refused with the same message.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::string lines = smtp + "mail_lease_seconds = " + c.value + "\n";
    // A table value of 0 can mean refused only because 0 itself lies outside the accepted range.
    if (c.lease_seconds != 0) {
      EXPECT_EQ(Load(lines).lease_seconds, c.lease_seconds);
    } else {
      EXPECT_EQ(AppErrorMessage([&] { Load(lines); }),
                "Setting \"mail_lease_seconds\" in \"test.conf\" is not a number of seconds "
                "(3 to 3600)");
    }
  }

  // Renewed every third of the lease, never less often than every second.
  EXPECT_EQ(LeaseRenewSeconds(30), 10);
  // The renewal interval rounds down and has a floor of one second. A lease of 3 gives 3/3 = 1,
  // and a lease of 5 gives 5/3, which also ends at 1, so short leases renew every second.
  EXPECT_EQ(LeaseRenewSeconds(3), 1);
  EXPECT_EQ(LeaseRenewSeconds(5), 1);
  EXPECT_EQ(LeaseRenewSeconds(3600), 1200);
}

// ClassifySmtpResult weighs the curl code, the SMTP reply code and the command being answered.
// Refused greetings, HELO/EHLO refusals, TLS and login failures, failed connects and a 451 to RCPT
// are temporary. A 5xx to RCPT, MAIL or DATA is permanent. The same 554 is temporary at the
// greeting yet permanent after DATA, so the command, not the code alone, decides.
TEST(SmtpSettingsTest, WhichFailuresAreRetried) {
  static const struct {
    int curl_code;
    long smtp_code;
    const char* command;
    SendStatus status;
  } kCases[] = {
      {CURLE_OK, 250, "DATA", SendStatus::kSent},
      {CURLE_WEIRD_SERVER_REPLY, 554, "", SendStatus::kTemporary},  // refused greeting
      {CURLE_REMOTE_ACCESS_DENIED, 550, "HELO", SendStatus::kTemporary},
      {CURLE_REMOTE_ACCESS_DENIED, 501, "EHLO", SendStatus::kTemporary},
      {CURLE_USE_SSL_FAILED, 454, "STARTTLS", SendStatus::kTemporary},
      {CURLE_PEER_FAILED_VERIFICATION, 220, "STARTTLS", SendStatus::kTemporary},
      {CURLE_LOGIN_DENIED, 535, "AUTH", SendStatus::kTemporary},
      {CURLE_COULDNT_CONNECT, 0, "", SendStatus::kTemporary},
      {CURLE_SEND_ERROR, 451, "RCPT", SendStatus::kTemporary},
      {CURLE_SEND_ERROR, 550, "RCPT", SendStatus::kPermanent},
      {CURLE_SEND_ERROR, 553, "MAIL", SendStatus::kPermanent},
      {CURLE_WEIRD_SERVER_REPLY, 554, "DATA", SendStatus::kPermanent},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.smtp_code) + " " + c.command);
    // An empty command in the exchange stands for the server's greeting.
    EXPECT_EQ(ClassifySmtpResult(c.curl_code, c.smtp_code, {c.command, ""}), c.status);
  }
}

// SmtpFailureText writes a failure as a log line that names the setting to look at. With a failed
// peer verification, the verify result picks the wording, and a result of 0 reads as a name
// mismatch. TLS, handshake and login lines end with libcurl's text in parentheses. SMTP reply
// lines name the command, or "the greeting" when it is empty, and quote the reply instead. A
// connect failure with no reply yields libcurl's text alone.
TEST(SmtpSettingsTest, FailuresInOperatorWords) {
  static const struct {
    int curl_code;
    long smtp_code;
    long verify_result;
    SmtpExchange exchange;
    const char* text;
  } kCases[] = {
      {CURLE_PEER_FAILED_VERIFICATION,
       220,
       18,
       {"STARTTLS", "220 TLS go ahead"},
       "TLS: certificate not trusted: name the CA that signed it in smtp_ca_file (curl says)"},
      {CURLE_PEER_FAILED_VERIFICATION,
       220,
       0,
       {"STARTTLS", "220 TLS go ahead"},
       "TLS: name mismatch: the server's certificate is not made out to the host in smtp_url "
       "(curl says)"},
      {CURLE_PEER_FAILED_VERIFICATION,
       220,
       10,
       {"STARTTLS", ""},
       "TLS: the server's certificate is expired or not yet valid (curl says)"},
      {CURLE_USE_SSL_FAILED,
       454,
       0,
       {"STARTTLS", "454 TLS currently unavailable"},
       "TLS refused: the server does not offer STARTTLS or refused it, and smtp_tls is required "
       "(last reply: 454 TLS currently unavailable) (curl says)"},
      {CURLE_SSL_CONNECT_ERROR, 220, 0, {"STARTTLS", ""}, "TLS handshake failed (curl says)"},
      {CURLE_LOGIN_DENIED,
       535,
       0,
       {"AUTH", "535 no"},
       "login refused: check smtp_user and smtp_password (curl says)"},
      {CURLE_REMOTE_ACCESS_DENIED,
       550,
       0,
       {"HELO", "550 need fully-qualified hostname"},
       "SMTP 550 to HELO (the server refuses the EHLO name; set smtp_helo to this host's full "
       "name): 550 need fully-qualified hostname"},
      {CURLE_WEIRD_SERVER_REPLY,
       554,
       0,
       {"", "554 go away"},
       "SMTP 554 to the greeting: 554 go away"},
      {CURLE_SEND_ERROR, 451, 0, {"RCPT", "451 try later"}, "SMTP 451 to RCPT: 451 try later"},
      {CURLE_COULDNT_CONNECT, 0, 0, {"", ""}, "curl says"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // The last argument is libcurl's error text. The wording appends it in parentheses or, when
    // nothing else is known, returns it by itself.
    EXPECT_EQ(SmtpFailureText(c.curl_code, c.smtp_code, c.verify_result, c.exchange, "curl says"),
              c.text);
  }
}

}  // namespace
}  // namespace stempeluhr
