#include "job_handler.h"

#include <unistd.h>

#include <optional>

#include "hours/hours_list.h"
#include "hours/report_period.h"
#include "hours/stored_periods.h"
#include "hours/working_time_rules.h"
#include "mail_link.h"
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
    "SELECT `Name`, `LastIn`, `MailAdress`, `NewMailAdress`, `pwd`, `SessionCounter`, "
    "`PasswordChanges` FROM `user` WHERE `iduser` = ?";

enum class JobKind { kRegistration, kHoursList, kPasswordReset, kMailChange, kMailNotice };

std::optional<JobKind> KindOf(const std::string& action) {
  if (action == kJobRegMail) return JobKind::kRegistration;
  if (action.starts_with(kJobZeitMail)) return JobKind::kHoursList;
  if (action == kJobPasswordReset) return JobKind::kPasswordReset;
  if (action == kJobMailChange) return JobKind::kMailChange;
  if (action == kJobMailNotice) return JobKind::kMailNotice;
  return std::nullopt;
}

struct Account {
  std::string name;
  std::string last_in;
  std::string mail_address;
  std::string waiting_address;        // NewMailAdress; empty when none waits
  std::string stored_password;        // bound into the reset link
  std::string password_changes;       // as the row gives it: the web program binds the same text
  std::uint64_t session_counter = 0;  // bound into the activation link
};

Account ReadAccount(const Row& row) {
  const std::string counter = row.TextOrEmpty("SessionCounter");
  return {row.TextOrEmpty("Name"),
          row.TextOrEmpty("LastIn"),
          row.TextOrEmpty("MailAdress"),
          row.TextOrEmpty("NewMailAdress"),
          row.TextOrEmpty("pwd"),
          row.TextOrEmpty("PasswordChanges"),
          counter.empty() ? 0 : std::stoull(counter)};
}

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

// A mailed link, signed as the web program signs its identifiers: the 14
// digits from the account's state letter, its number and `clock`; the stamp
// with the sending time, the link's purpose and what it is bound to. Throws
// AppError for a user number or binding the identifier cannot hold.
std::string SignedLink(const MailerSettings& settings, LinkRoute route, const Account& account,
                       std::int64_t user, const Clock& clock, const IdentifierStamp& stamp) {
  const std::string identifier = CodeSessionID(account.last_in, std::to_string(user), clock);
  return MailLink(settings.public_url, route,
                  SignSessionID(identifier, stamp, settings.session_key));
}

}  // namespace

JobOutcome HandleJob(const Job& job, Connection& connection, MailTransport& transport,
                     const MailerSettings& settings, const Clock& clock, std::time_t sent_at) {
  const std::optional<JobKind> kind = KindOf(job.action);
  if (!kind) return Permanent("unknown job kind \"" + job.action + "\"");

  const auto rows = connection.Select(kSelectAccount, {Param(job.id_user)});
  if (rows.empty()) return Permanent("no user " + std::to_string(job.id_user));
  const Account account = ReadAccount(rows[0]);

  // The confirmation goes to the address waiting for it, every other mail
  // to the account's address.
  const std::string& to =
      *kind == JobKind::kMailChange ? account.waiting_address : account.mail_address;
  if (to.empty()) {
    return Permanent(*kind == JobKind::kMailChange ? "no address waiting for confirmation"
                                                   : "the account has no mail address");
  }
  if (!IsMailAddress(to)) return Permanent("invalid mail address");

  MailMessage message;
  message.from = settings.mail_from;
  message.to = to;
  message.to_name = account.name;

  // What the mail says, and for the mails with a link the link. Nothing in
  // the try reads the database, so an AppError there is about the identifier
  // and permanent; the hours list reads after it, where a database error
  // stays a temporary failure (the caller's).
  std::optional<LinkRoute> route;
  std::string link;
  MailText text;
  try {
    switch (*kind) {
      case JobKind::kRegistration:
        // Only a new account needs the link; an active one would get a link
        // that "approve" refuses anyway.
        if (account.last_in != "Z") {
          return Permanent("account is no longer waiting for activation (state \"" +
                           account.last_in + "\")");
        }
        // "approve" measures the link's age from `sent_at` and refuses it
        // once the account's session counter has moved on.
        route = LinkRoute::kApprove;
        link = SignedLink(settings, *route, account, job.id_user, clock,
                          {sent_at, IdentifierPurpose::kActivation, account.session_counter});
        text = RegistrationMail(account.name, link);
        break;
      case JobKind::kPasswordReset:
        // An account not yet activated has not shown that the address is
        // its owner's: it needs the activation mail, not a new password.
        if (account.last_in == "Z") return Permanent("account is not activated");
        // Bound to the count of password changes and the stored form: any
        // new password, this link's own included, spends it.
        route = LinkRoute::kReset;
        link =
            SignedLink(settings, *route, account, job.id_user, clock,
                       {sent_at, IdentifierPurpose::kPasswordReset,
                        PasswordResetBinding(account.password_changes, account.stored_password)});
        text = PasswordResetMail(account.name, link);
        break;
      case JobKind::kMailChange:
        // Bound to the waiting address: another change spends it.
        route = LinkRoute::kConfirm;
        link = SignedLink(settings, *route, account, job.id_user, clock,
                          {sent_at, IdentifierPurpose::kMailConfirmation,
                           MailConfirmationBinding(account.waiting_address)});
        text = MailConfirmationMail(account.name, link);
        break;
      case JobKind::kMailNotice:
        // Without a waiting address the change was confirmed before this
        // notice went out, and `MailAdress` is already the new address: the
        // notice would reach the wrong mailbox.
        if (account.waiting_address.empty()) {
          return Permanent(
              "no address waiting for confirmation (the change was confirmed "
              "before the notice went out)");
        }
        text = MailChangeNotice(account.name, IsMailAddress(account.waiting_address)
                                                  ? MailDomain(account.waiting_address)
                                                  : "");
        break;
      case JobKind::kHoursList:
        break;  // below: its database errors are worth another try
    }
  } catch (const AppError& error) {
    return Permanent(error.what());  // a user number or binding the identifier cannot hold
  }
  if (*kind == JobKind::kHoursList) {
    const std::string period_text = job.action.substr(std::string_view(kJobZeitMail).size());
    const DateTime now = DatabaseNow(connection);
    const auto period = ReportPeriodFor(period_text, now);
    if (!period) return Permanent("unknown report period \"" + period_text + "\"");
    const auto& rules = settings.working_time;
    // The rules judge the first day against the day before the period.
    const std::vector<WorkPeriod> loaded =
        period->from
            ? LoadPeriods(connection, job.id_user,
                          rules ? RulesRangeStart(*period->from) : *period->from, *period->until)
            : LoadAllPeriods(connection, job.id_user);
    HoursList list =
        BuildHoursList(period->from ? PeriodsFrom(loaded, *period->from) : loaded, now);
    if (rules) AddWorkingTimeMarks(CheckWorkingTime(loaded, *rules), list);
    text = HoursMail(account.name, period->title, now, list);
    message.attachments.push_back(
        {kHoursListFileName, "text/csv; charset=utf-8", HoursListCsv(list)});
  }

  message.subject = std::move(text.subject);
  message.text = std::move(text.text);
  JobOutcome outcome = Deliver(transport, job, message, sent_at);
  if (route && settings.transport == "file") {
    outcome.link = {std::string(LinkLogName(*route)), link};
  }
  return outcome;
}

}  // namespace stempeluhr
