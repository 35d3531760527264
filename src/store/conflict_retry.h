// Running database work again when the server gave up on it for a reason that
// says nothing about the data: a deadlock, a lock wait that ran out, or a
// Galera cluster's certification failure (1213, 1205). The server has rolled
// the work's transaction back by then, so the work must be safe to run again
// from its start (it checks the state afresh, or its update is guarded by a
// token). Shared by the web program's transactions (transaction_retry.h) and
// the mailer's queue.
#pragma once

#include "store/database_error.h"

namespace stempeluhr {

// More runs after the first one.
inline constexpr int kConflictRetries = 3;

// Whether a DatabaseError with `number` asks for the work to be run again
// (1213, 1205), or tells that the connection is gone (2006, 2013).
bool IsConflict(unsigned number);
bool IsConnectionLost(unsigned number);

// Waits a short random time before run `retry` + 1 (retry = 1, 2, ...): two
// pieces of work that collided would collide again if both ran again at once.
// The pause grows with each retry.
void PauseBeforeRetry(int retry);

// Runs `work()` and returns its result. When it throws a DatabaseError of a
// conflict, or one for which `also_retry(error)` answers true, it pauses and
// runs `work` again, at most kConflictRetries more times; then the last
// failure is thrown. Any other failure is thrown at once. `also_retry` is
// asked only when a run will follow.
template <typename Work, typename AlsoRetry>
auto RetryOnConflict(const Work& work, const AlsoRetry& also_retry) -> decltype(work()) {
  for (int retry = 0;; ++retry) {
    try {
      return work();
    } catch (const DatabaseError& error) {
      if (retry >= kConflictRetries || !(IsConflict(error.number()) || also_retry(error))) throw;
    }
    PauseBeforeRetry(retry + 1);
  }
}

template <typename Work>
auto RetryOnConflict(const Work& work) -> decltype(work()) {
  return RetryOnConflict(work, [](const DatabaseError&) { return false; });
}

}  // namespace stempeluhr
