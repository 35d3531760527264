#include "store/conflict_retry.h"

#include <chrono>
#include <random>
#include <thread>

namespace stempeluhr {

bool IsConflict(unsigned number) {
  return number == kErrorDeadlock || number == kErrorLockWaitTimeout;
}

bool IsConnectionLost(unsigned number) {
  return number == kErrorServerGone || number == kErrorServerLost;
}

void PauseBeforeRetry(int retry) {
  // Seeded afresh: this runs only after a collision, and a kept generator
  // would be state that outlives the request.
  std::minstd_rand random{std::random_device{}()};
  std::uniform_int_distribution<int> milliseconds(5, 40 * retry);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds(random)));
}

}  // namespace stempeluhr
