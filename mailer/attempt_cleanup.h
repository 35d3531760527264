// Removes the counted sign-in attempts (`throttle_attempts`) that have left
// their window. The web program counts only the rows of the last 15 minutes
// and deletes on a request no more than an account's own count after a
// successful login, so without this the table would only grow. The mail
// process runs anyway; it deletes at most once a minute, between jobs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace stempeluhr {

class Connection;

class AttemptCleanup {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Deletes the expired rows unless a cleanup ran less than a minute before
  // `now`; the number deleted, nothing when it was not due. Throws the
  // DatabaseError of the delete; the next try is a minute later all the
  // same, so a login without the right to delete is not asked every pass.
  std::optional<std::uint64_t> RunIfDue(Connection& connection, TimePoint now);

 private:
  std::optional<TimePoint> last_run_;
};

}  // namespace stempeluhr
