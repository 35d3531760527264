#include "job_commands.h"

#include <string>

#include "corrections.h"
#include "operator_text.h"
#include "store/connection.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

// Locked so that a mailer's claim, which reads the row FOR UPDATE, waits
// for the decision or is decided before it.
constexpr char kSelectJobForUpdate[] =
    "SELECT `idjobs`, `Action`, `idUser`, `sentTime`, `failedTime`, `attempts`, `lastError` "
    "FROM `jobs` WHERE `idjobs` = ? FOR UPDATE";
// A fresh count of attempts: max_attempts applies anew, as to a new job.
constexpr char kMakePending[] =
    "UPDATE `jobs` SET `sentTime` = NULL, `failedTime` = NULL, `nextTry` = NULL, "
    "`attempts` = 0, `lastError` = NULL WHERE `idjobs` = ?";

// The `corrections` columns hold 255 characters and lastError may be that
// long: cut at 255 bytes, back to the start of a character, so the cut
// text is still UTF-8 (the server refuses anything else).
std::string Bounded(std::string text) {
  constexpr std::size_t kMax = 255;
  if (text.size() <= kMax) return text;
  std::size_t end = kMax;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

void ResendJob(AdminContext& context, std::int64_t id) {
  Transaction transaction(context.connection);
  const auto jobs = context.connection.Select(kSelectJobForUpdate, {id});
  if (jobs.empty()) throw Refusal("there is no job " + std::to_string(id));
  const Row& job = jobs.front();
  const std::string what = "Job " + std::to_string(id) + " (" +
                           EscapedText(job.TextOrEmpty("Action")) + ", user " +
                           job.TextOrEmpty("idUser") + ")";
  std::string old_value;
  if (const auto sent = job.Time("sentTime")) {
    old_value = "sent " + IsoMinute(*sent);
  } else if (const auto failed = job.Time("failedTime")) {
    old_value = "failed " + IsoMinute(*failed) + ": " + job.TextOrEmpty("lastError");
  } else {
    throw Refusal(what + " is pending already (" + job.TextOrEmpty("attempts") +
                  " attempts); the mail process sends it when it is due");
  }
  context.out << what << ": " << EscapedText(old_value) << "\n";
  context.connection.Execute(kMakePending, {id});
  RecordCorrection(context.connection, context.os_user,
                   {"resend", "jobs", id, Bounded(old_value), "pending"});
  transaction.Commit();
  context.out << what << " is pending again; the mail process sends it at its next pass.\n";
}

}  // namespace stempeluhr::admin
