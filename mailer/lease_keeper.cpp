#include "lease_keeper.h"

#include <signal.h>

#include <chrono>
#include <exception>

namespace stempeluhr {

LeaseKeeper::LeaseKeeper(const DBSettings& settings, const Job& job, int lease_seconds,
                         int renew_seconds)
    : settings_(settings),
      job_(job),
      lease_seconds_(lease_seconds),
      renew_seconds_(renew_seconds),
      thread_(&LeaseKeeper::Run, this) {}

LeaseKeeper::~LeaseKeeper() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void LeaseKeeper::Run() {
  // The stop signals belong to the main thread, which finishes the job and
  // then ends the program.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::seconds(renew_seconds_), [this] { return stop_; })) {
    lock.unlock();
    Renew();
    lock.lock();
  }
}

void LeaseKeeper::Renew() {
  // A failed renewal is tried again at the next turn; if the database stays
  // away the lease runs out and another mailer may send the job too (at
  // least once, never lost). The claim token keeps the outcome with one of them.
  try {
    if (!connection_) connection_ = std::make_unique<Connection>(settings_);
    JobQueue(*connection_, lease_seconds_).Renew(job_);
  } catch (const std::exception&) {
    connection_.reset();
  }
}

}  // namespace stempeluhr
