/*
 * Reads and checks the mailer's keys from the shared settings file, throwing SettingError with the
 * key's name for anything missing or malformed. An SMTP transport gets its URL, TLS mode, optional
 * CA file, certificate check and EHLO name; a file transport gets only its folder. The EHLO name
 * is the configured one, else this machine's full name, else the sender's domain, and is checked
 * in every case. Two helpers derive the lease renewal interval and the doubling retry delay from
 * the loaded numbers.
 */
#include "mailer_settings.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "hours/working_time_settings.h"
#include "mime_message.h"
#include "shell/app_error.h"
#include "shell/settings.h"

namespace stempeluhr {
namespace {

// An absent key gives the fallback; only the exact texts "true" and "false" are accepted, so "yes"
// or "True" throws.
bool Boolean(const Settings& settings, std::string_view key, bool fallback) {
  const std::string text = settings.GetOr(key, fallback ? "true" : "false");
  if (text != "true" && text != "false") throw SettingError(settings, key, "must be true or false");
  return text == "true";
}

// This machine's name as the system reports it (short or full).
std::string FullHostName() {
  char name[256] = "";
  // Passing one byte less than the buffer keeps its last byte zero even if a long name is cut. On
  // failure the empty result has no dot, so DefaultHeloName falls back to the sender's domain.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

}  // namespace

bool IsHeloName(std::string_view name) {
  // Everything between the brackets must be hex digits, dots or colons; "[]" is refused by the
  // size check.
  if (name.starts_with('[') && name.ends_with(']')) {  // an address literal
    return name.size() > 2 &&
           name.find_first_not_of("0123456789abcdefABCDEF.:", 1) == name.size() - 1;
  }
  // A domain name is checked by building an address around it, so each label must be letters,
  // digits and inner hyphens.
  return IsMailAddress("postmaster@" + std::string(name));
}

std::string DefaultHeloName(std::string_view host_name, std::string_view mail_from) {
  const bool full = host_name.find('.') != std::string_view::npos && IsHeloName(host_name) &&
                    !host_name.ends_with(".localdomain") && !host_name.ends_with(".local");
  return full ? std::string(host_name) : MailDomain(mail_from);
}

MailerSettings LoadMailerSettings(const Settings& settings) {
  MailerSettings mailer;
  mailer.public_url = settings.Get("public_url");
  mailer.mail_from = settings.Get("mail_from");
  if (!IsMailAddress(mailer.mail_from)) {
    throw SettingError(settings, "mail_from", "is not a mail address");
  }
  mailer.session_key = settings.Get("session_key");
  mailer.transport = settings.GetOr("mail_transport", "smtp");
  if (mailer.transport == "smtp") {
    mailer.smtp.url = settings.Get("smtp_url");
    if (!mailer.smtp.url.starts_with("smtp://") && !mailer.smtp.url.starts_with("smtps://")) {
      throw SettingError(settings, "smtp_url", "must start with smtp:// or smtps://");
    }
    mailer.smtp.user = settings.GetOr("smtp_user", "");
    mailer.smtp.password = settings.GetOr("smtp_password", "");
    mailer.smtp.timeout_seconds = kSmtpTimeoutSeconds;
    const std::string tls = settings.GetOr("smtp_tls", "auto");
    if (tls == "auto") {
      mailer.smtp.tls = SmtpTls::kAuto;
    } else if (tls == "required") {
      mailer.smtp.tls = SmtpTls::kRequired;
    } else if (tls == "off") {
      mailer.smtp.tls = SmtpTls::kOff;
    } else {
      throw SettingError(settings, "smtp_tls", "must be auto, required or off");
    }
    if (mailer.smtp.tls == SmtpTls::kOff && mailer.smtp.url.starts_with("smtps://")) {
      throw SettingError(settings, "smtp_tls", "cannot be off for an smtps:// server");
    }
    mailer.smtp.ca_file = settings.GetOr("smtp_ca_file", "");
    // Checked here, so a wrong path fails while the settings are read rather than at the first
    // mail.
    if (!mailer.smtp.ca_file.empty() && access(mailer.smtp.ca_file.c_str(), R_OK) != 0) {
      throw SettingError(settings, "smtp_ca_file", "names a file that cannot be read");
    }
    // An unchecked certificate is only harmless where no one can sit between
    // the mailer and the server.
    mailer.smtp.tls_verify = Boolean(settings, "smtp_tls_verify", true);
    if (!mailer.smtp.tls_verify && !IsLoopbackHost(SmtpUrlHost(mailer.smtp.url))) {
      throw SettingError(settings, "smtp_tls_verify",
                         "may be false only for a mail server on the loopback (localhost, "
                         "127.0.0.1, ::1)");
    }
    mailer.smtp.helo = settings.GetOr("smtp_helo", "");
    // The fallback passes the check below whenever mail_from's domain does, since mail_from was
    // already checked as an address.
    if (mailer.smtp.helo.empty())
      mailer.smtp.helo = DefaultHeloName(FullHostName(), mailer.mail_from);
    if (!IsHeloName(mailer.smtp.helo)) {
      throw SettingError(settings, "smtp_helo", "is not a host name");
    }
  } else if (mailer.transport == "file") {
    mailer.mail_dir = settings.Get("mail_dir");
  } else {
    throw SettingError(settings, "mail_transport", "must be smtp or file");
  }
  // Each number is kept in its range; an absent key keeps the default given in MailerSettings.
  mailer.poll_seconds = static_cast<int>(settings.Number(
      "poll_seconds", 1, kMaxPollSeconds, mailer.poll_seconds, "a number of seconds"));
  mailer.max_attempts = static_cast<int>(settings.Number("max_attempts", 1, kMaxAttemptsLimit,
                                                         mailer.max_attempts, "a number of tries"));
  mailer.retry_seconds = static_cast<int>(settings.Number(
      "retry_seconds", 1, kMaxRetryDelaySeconds, mailer.retry_seconds, "a number of seconds"));
  mailer.lease_seconds = static_cast<int>(settings.Number(
      "mail_lease_seconds", kMinLeaseSeconds, kMaxLeaseSeconds, mailer.lease_seconds,
      "a number of seconds"));
  mailer.working_time = ReadWorkingTimeRules(settings);
  return mailer;
}

// Lease 30 gives 10, lease 3 gives 1.
int LeaseRenewSeconds(int lease_seconds) { return std::max(1, lease_seconds / 3); }

int RetryDelaySeconds(int retry_seconds, int attempts) {
  long long delay = retry_seconds;
  // Doubling stops once the cap is reached, so long long cannot overflow even with 1000 attempts.
  // Retry 60 after 3 attempts: 60, 120, 240.
  for (int i = 1; i < attempts && delay < kMaxRetryDelaySeconds; ++i) delay *= 2;
  // Retry 60 after 10 attempts gives 30720 before this cap, so 21600 is returned.
  return static_cast<int>(std::min<long long>(delay, kMaxRetryDelaySeconds));
}

}  // namespace stempeluhr
