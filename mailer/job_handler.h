// Does one claimed job: reads the account it names, composes the mail the
// job's Action asks for ("regmail", "zeitmail" + period, "pwreset",
// "mailchange", "mailnotice") and hands it to the transport. Returns what
// happened; the caller records it in `jobs`. Problems of the job itself (no
// such user, no valid address, unknown Action or period, an account in the
// wrong state for the mail) are permanent outcomes, not exceptions.
#pragma once

#include <ctime>
#include <string>

#include "job_queue.h"
#include "mail_transport.h"
#include "security/session_id.h"

namespace stempeluhr {

class Connection;

struct MailerSettings;

// A mailed link as the log line shows it.
struct LoggedLink {
  std::string name;  // "activation link", "reset link", "confirmation link"
  std::string url;
};

struct JobOutcome {
  SendStatus status = SendStatus::kSent;
  std::string detail;  // reason or transport detail, for log and lastError
  // Set for a mail with a link when it is to be logged: with the file
  // transport only, where a local run has no mailbox to find it in.
  LoggedLink link;
};

// `clock` gives the minute of a mailed identifier's 14 digits; the hours
// list takes "now" from the database server, whose clock stamped the stored
// times. `sent_at` stamps the mail's Date header and is the signed issue
// time of a mailed link, from which the web program measures its age (so
// the two programs' clocks must agree within a minute).
JobOutcome HandleJob(const Job& job, Connection& connection, MailTransport& transport,
                     const MailerSettings& settings, const Clock& clock, std::time_t sent_at);

}  // namespace stempeluhr
