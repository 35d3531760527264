// The mailer's part of the settings file (shared with the web program):
// sender, link base, transport and retry rules. Read once at start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hours/working_time_rules.h"
#include "smtp_transport.h"

namespace stempeluhr {

class Settings;

struct MailerSettings {
  std::string public_url;   // base of the mailed links
  std::string mail_from;    // sender address
  std::string session_key;  // signs the identifier of a mailed link
  std::string transport;    // "smtp" or "file"
  SmtpSettings smtp;        // for "smtp"
  std::string mail_dir;     // for "file"
  int poll_seconds = 30;
  int max_attempts = 10;
  int retry_seconds = 60;  // first delay after a temporary failure; doubles
  int lease_seconds = 30;  // a claimed job is not due for other mailers
  // The working-time rules the hours lists are judged by; none: off.
  std::optional<WorkingTimeLimits> working_time = WorkingTimeLimits{};
};

inline constexpr int kMaxRetryDelaySeconds = 6 * 3600;
// The largest values the settings take: a look at the queue at least once a
// day, and a number of tries that the doubling delay spreads over months.
inline constexpr int kMaxPollSeconds = 86400;
inline constexpr int kMaxAttemptsLimit = 1000;
// A claimed job is not due for others for lease_seconds; while the mailer
// still works on it the lease is renewed every LeaseRenewSeconds(), so two
// mailers never both send it, and the job of a mailer that was killed is due
// again once the lease ends. At least kMinLeaseSeconds, so that a renewal
// every second still leaves room for a slow one; at most an hour, the
// longest a killed mailer's job should wait.
inline constexpr int kMinLeaseSeconds = 3;
inline constexpr int kMaxLeaseSeconds = 3600;
inline constexpr long kSmtpTimeoutSeconds = 300;

// Throws AppError naming a missing or malformed key (never a value).
MailerSettings LoadMailerSettings(const Settings& settings);

// A name to greet an SMTP server with: a domain name or an address literal
// ("[192.0.2.1]"); nothing that could change the request URL.
bool IsHeloName(std::string_view name);

// The EHLO name when smtp_helo is not set: this machine's name when it is a
// full one, else the domain of `mail_from` (servers refuse a short "vm").
std::string DefaultHeloName(std::string_view host_name, std::string_view mail_from);

// Every third of the lease (10 s of the default 30), at least every second:
// two renewals may fail before the lease runs out.
int LeaseRenewSeconds(int lease_seconds);

// Delay before try number `attempts` + 1: retry_seconds, doubled after every
// try, at most kMaxRetryDelaySeconds.
int RetryDelaySeconds(int retry_seconds, int attempts);

}  // namespace stempeluhr
