#include "store/retry_unit.h"

#include <chrono>
#include <random>
#include <thread>

#include "store/database.h"
#include "store/database_error.h"

namespace stempeluhr {
namespace {

// Two requests that collided would collide again if both retried at once:
// a random pause spreads them; it grows with each retry.
void PauseBeforeRetry(int retry) {
  static thread_local std::minstd_rand random{std::random_device{}()};
  std::uniform_int_distribution<int> milliseconds(5, 40 * retry);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(random)));
}

}  // namespace

bool IsRetryable(unsigned number) {
  return number == kErrorDeadlock || number == kErrorLockWaitTimeout;
}

bool IsConnectionLost(unsigned number) {
  return number == kErrorServerGone || number == kErrorServerLost;
}

UnitEnd RunUnit(Database& database, const std::function<void(Connection&)>& unit,
                const std::function<bool(Connection&)>& committed) {
  for (int retry = 0;; ++retry) {
    try {
      unit(database.Connect());
      return UnitEnd::kRan;
    } catch (const DatabaseError& error) {
      const bool lost = IsConnectionLost(error.number());
      if (retry >= kUnitRetries || !(IsRetryable(error.number()) || (lost && committed))) throw;
      if (lost) {
        // Nothing of the old session can be used; the server has ended or
        // will end it (and roll back what it did not commit).
        database.Discard();
        if (committed(database.Connect())) return UnitEnd::kFoundCommitted;
      }
    }
    PauseBeforeRetry(retry + 1);
  }
}

}  // namespace stempeluhr
