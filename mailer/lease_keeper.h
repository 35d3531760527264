// Keeps the lease of a claimed job alive while this mailer works on it. The
// lease is short, so the job of a mailer that was killed is due again for
// the next mailer soon (mail_lease_seconds); a send that takes longer (a slow
// mail server) renews it every LeaseRenewSeconds() from a thread of its own, on a
// connection of its own (the mailer's is busy with the job). The thread
// stops when the keeper goes away, before the outcome is recorded.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "job_queue.h"
#include "store/connection.h"

namespace stempeluhr {

class LeaseKeeper {
 public:
  // `settings` must outlive the keeper.
  LeaseKeeper(const DBSettings& settings, const Job& job, int lease_seconds, int renew_seconds);
  ~LeaseKeeper();
  LeaseKeeper(const LeaseKeeper&) = delete;
  LeaseKeeper& operator=(const LeaseKeeper&) = delete;

 private:
  void Run();
  void Renew();

  const DBSettings& settings_;
  const Job job_;
  const int lease_seconds_;
  const int renew_seconds_;
  // Opened at the first renewal: most mails are sent long before it.
  std::unique_ptr<Connection> connection_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;  // last: started once everything above is set
};

}  // namespace stempeluhr
