#include "job_handler.h"

#include <unistd.h>

#include "hours/hours_list.h"
#include "hours/report_period.h"
#include "hours/stored_periods.h"
#include "mail_texts.h"
#include "mailer_settings.h"
#include "mime_message.h"
#include "security/session_signature.h"
#include "shell/app_error.h"
#include "store/connection.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

constexpr char kSelectAccount[] =
    "SELECT `Name`, `LastIn`, `MailAdress`, `SessionCounter` FROM `user` WHERE `iduser` = ?";

struct Account {
  std::string name;
  std::string last_in;
  std::string mail_address;
  std::uint64_t session_counter = 0;  // signed into the activation link
};

JobOutcome Permanent(std::string reason) { return {SendStatus::kPermanent, std::move(reason), {}}; }

// The Message-ID: the job, its attempt and the time make it unique.
std::string MessageId(const Job& job, std::time_t sent_at, const std::string& from) {
  return "stempeluhr." + std::to_string(job.id) + "." + std::to_string(job.attempts) + "." +
         std::to_string(static_cast<long long>(sent_at)) + "." + std::to_string(getpid()) + "@" +
         MailDomain(from);
}

JobOutcome Deliver(MailTransport& transport, const Job& job, const MailMessage& message,
                   std::time_t sent_at) {
  std::string mime;
  try {
    mime = ComposeMime(message, sent_at, MessageId(job, sent_at, message.from));
  } catch (const AppError& error) {
    return Permanent(error.what());
  }
  const SendResult result =
      transport.Send({message.from, message.to, "job-" + std::to_string(job.id)}, mime);
  return {result.status, result.detail, {}};
}

}  // namespace

std::string ActivationLink(const std::string& public_url, const std::string& signed_id) {
  std::string link = public_url;
  if (link.empty() || link.back() != '/') link += '/';
  return link + "approve?ID=" + signed_id;
}

JobOutcome HandleJob(const Job& job, Connection& connection, MailTransport& transport,
                     const MailerSettings& settings, const Clock& clock, std::time_t sent_at) {
  const bool regmail = job.action == kJobRegMail;
  const bool zeitmail = job.action.starts_with(kJobZeitMail);
  if (!regmail && !zeitmail) return Permanent("unknown job kind \"" + job.action + "\"");

  const auto rows = connection.Select(kSelectAccount, {Param(job.id_user)});
  if (rows.empty()) return Permanent("no user " + std::to_string(job.id_user));
  const Account account{rows[0].TextOrEmpty("Name"), rows[0].TextOrEmpty("LastIn"),
                        rows[0].TextOrEmpty("MailAdress"),
                        std::stoull(rows[0].TextOrEmpty("SessionCounter"))};
  if (account.mail_address.empty()) return Permanent("the account has no mail address");
  if (!IsMailAddress(account.mail_address)) return Permanent("invalid mail address");

  MailMessage message;
  message.from = settings.mail_from;
  message.to = account.mail_address;
  message.to_name = account.name;

  if (regmail) {
    // Only a new account needs the link; an active one would get a link that
    // "approve" refuses anyway.
    if (account.last_in != "Z") {
      return Permanent("account is no longer waiting for activation (state \"" + account.last_in +
                       "\")");
    }
    std::string identifier;
    try {
      identifier = CodeSessionID("Z", std::to_string(job.id_user), clock);
    } catch (const AppError& error) {
      return Permanent(error.what());  // a user number the identifier cannot hold
    }
    // Signed as the login signs its identifiers: "approve" measures the
    // link's age from `sent_at` and refuses it once the account has changed.
    const std::string link = ActivationLink(
        settings.public_url,
        SignSessionID(identifier,
                      {sent_at, IdentifierPurpose::kActivation, account.session_counter},
                      settings.session_key));
    const MailText text = RegistrationMail(account.name, link);
    message.subject = text.subject;
    message.text = text.text;
    JobOutcome outcome = Deliver(transport, job, message, sent_at);
    if (settings.transport == "file") outcome.activation_link = link;
    return outcome;
  }

  const std::string period_text = job.action.substr(std::string_view(kJobZeitMail).size());
  const DateTime now = DatabaseNow(connection);
  const auto period = ReportPeriodFor(period_text, now);
  if (!period) return Permanent("unknown report period \"" + period_text + "\"");
  const HoursList list = BuildHoursList(
      period->from ? LoadPeriods(connection, job.id_user, *period->from, *period->until)
                   : LoadAllPeriods(connection, job.id_user),
      now);
  const MailText text = HoursMail(account.name, period->title, now, list);
  message.subject = text.subject;
  message.text = text.text;
  message.attachments.push_back(
      {kHoursListFileName, "text/csv; charset=utf-8", HoursListCsv(list)});
  return Deliver(transport, job, message, sent_at);
}

}  // namespace stempeluhr
