// The `jobs` table as a queue that several mailers may share. A claim runs in
// one short transaction: the next due row is locked with FOR UPDATE SKIP
// LOCKED (a row another mailer is claiming is passed over), its attempts are
// counted and its nextTry is set a lease ahead, and the transaction commits
// before any mail is sent. While the lease runs no other mailer sees the row
// as due; the outcome is written by MarkSent / MarkRetry / MarkFailed.
//
// Crash window: a mailer that dies after the server accepted a mail but before
// MarkSent leaves the row pending; when the lease ends, the mail goes out once
// more (at least once, never lost). A mailer that dies before the server
// accepted costs one attempt. The lease must outlast the longest send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stempeluhr {

class Connection;

struct Job {
  std::int64_t id = 0;
  std::int64_t id_user = 0;
  std::string action;  // "regmail", "zeitmail1", ... as stored
  int attempts = 0;    // counting this one
};

class JobQueue {
 public:
  // `connection` must outlive the queue.
  JobQueue(Connection& connection, int lease_seconds)
      : connection_(connection), lease_seconds_(lease_seconds) {}

  // The due job with the smallest id above `after_id`, claimed for this
  // mailer; none when nothing is due.
  std::optional<Job> ClaimNext(std::int64_t after_id);

  // Each returns false when the claim was no longer ours (the lease ran out
  // and another mailer claimed the job again); the row is then left alone.
  bool MarkSent(const Job& job);
  bool MarkRetry(const Job& job, int delay_seconds, const std::string& reason);
  bool MarkFailed(const Job& job, const std::string& reason);

 private:
  std::optional<Job> TryClaim(std::int64_t after_id);

  Connection& connection_;
  int lease_seconds_;
};

// The reason as stored in lastError: printable, at most 255 characters.
std::string ErrorColumnText(const std::string& reason);

}  // namespace stempeluhr
