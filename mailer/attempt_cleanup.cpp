#include "attempt_cleanup.h"

#include "security/attempt_pause.h"
#include "store/connection.h"

namespace stempeluhr {
namespace {

// A row older than the window the web program counts in counts for nothing.
// Through the index `attempt_time`.
constexpr char kDeleteExpiredAttempts[] =
    "DELETE FROM `throttle_attempts` WHERE `lastAttempt` < now() - INTERVAL ? MINUTE";

constexpr std::chrono::seconds kCleanupInterval{60};

}  // namespace

std::optional<std::uint64_t> AttemptCleanup::RunIfDue(Connection& connection, TimePoint now) {
  if (last_run_ && now - *last_run_ < kCleanupInterval) return std::nullopt;
  last_run_ = now;
  return connection.Execute(kDeleteExpiredAttempts, {Param(std::int64_t{kAttemptWindowMinutes})});
}

}  // namespace stempeluhr
