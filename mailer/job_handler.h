// Does one claimed job: reads the account it names, composes the mail the
// job's Action asks for ("regmail" or "zeitmail" + period) and hands it to the
// transport. Returns what happened; the caller records it in `jobs`. Problems
// of the job itself (no such user, no valid address, unknown Action or
// period, account already active) are permanent outcomes, not exceptions.
#pragma once

#include <ctime>
#include <string>

#include "job_queue.h"
#include "mail_transport.h"
#include "security/session_id.h"

namespace stempeluhr {

class Connection;

struct MailerSettings;

struct JobOutcome {
  SendStatus status = SendStatus::kSent;
  std::string detail;           // reason or transport detail, for log and lastError
  std::string activation_link;  // set for "regmail" when it is to be logged
};

// `clock` gives the minute of the activation identifier's 14 digits; the
// hours list takes "now" from the database server, whose clock stamped the
// stored times. `sent_at` stamps the mail's Date header and is the signed
// issue time of the activation link, from which the web program measures its
// age (so the two programs' clocks must agree within a minute).
JobOutcome HandleJob(const Job& job, Connection& connection, MailTransport& transport,
                     const MailerSettings& settings, const Clock& clock, std::time_t sent_at);

// The link of the activation mail: public_url (a "/" added when it has none),
// "approve?ID=" and the signed identifier.
std::string ActivationLink(const std::string& public_url, const std::string& signed_id);

}  // namespace stempeluhr
