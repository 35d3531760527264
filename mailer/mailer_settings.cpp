#include "mailer_settings.h"

#include <algorithm>

#include "mime_message.h"
#include "shell/app_error.h"
#include "shell/settings.h"

namespace stempeluhr {
namespace {

int PositiveNumber(const Settings& settings, std::string_view key, int fallback) {
  const std::string text = settings.GetOr(key, std::to_string(fallback));
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < 1) {
    throw AppError("Setting \"" + std::string(key) + "\" in \"" + settings.path() +
                   "\" is not a positive number");
  }
  return value;
}

}  // namespace

MailerSettings LoadMailerSettings(const Settings& settings) {
  MailerSettings mailer;
  mailer.public_url = settings.Get("public_url");
  mailer.mail_from = settings.Get("mail_from");
  if (!IsMailAddress(mailer.mail_from)) {
    throw AppError("Setting \"mail_from\" in \"" + settings.path() + "\" is not a mail address");
  }
  mailer.session_key = settings.Get("session_key");
  mailer.transport = settings.GetOr("mail_transport", "smtp");
  if (mailer.transport == "smtp") {
    mailer.smtp.url = settings.Get("smtp_url");
    if (!mailer.smtp.url.starts_with("smtp://") && !mailer.smtp.url.starts_with("smtps://")) {
      throw AppError("Setting \"smtp_url\" in \"" + settings.path() +
                     "\" must start with smtp:// or smtps://");
    }
    mailer.smtp.user = settings.GetOr("smtp_user", "");
    mailer.smtp.password = settings.GetOr("smtp_password", "");
    mailer.smtp.timeout_seconds = kSmtpTimeoutSeconds;
  } else if (mailer.transport == "file") {
    mailer.mail_dir = settings.Get("mail_dir");
  } else {
    throw AppError("Setting \"mail_transport\" in \"" + settings.path() +
                   "\" must be smtp or file");
  }
  mailer.poll_seconds = PositiveNumber(settings, "poll_seconds", mailer.poll_seconds);
  mailer.max_attempts = PositiveNumber(settings, "max_attempts", mailer.max_attempts);
  mailer.retry_seconds = PositiveNumber(settings, "retry_seconds", mailer.retry_seconds);
  return mailer;
}

int RetryDelaySeconds(int retry_seconds, int attempts) {
  long long delay = retry_seconds;
  for (int i = 1; i < attempts && delay < kMaxRetryDelaySeconds; ++i) delay *= 2;
  return static_cast<int>(std::min<long long>(delay, kMaxRetryDelaySeconds));
}

}  // namespace stempeluhr
