/*
 * Counts whole minutes between the stored start and now as an absolute difference of instants,
 * dropping the partial minute.
 */
#include "actions/worked_minutes.h"

#include <cstdlib>

#include "store/local_time.h"

namespace stempeluhr {

std::int64_t WorkedMinutes(const std::optional<DateTime>& start, std::time_t now) {
  const DateTime from = start.value_or(DateTime{1899, 12, 30, 0, 0, 0});
  const std::int64_t seconds =
      static_cast<std::int64_t>(now) - static_cast<std::int64_t>(LocalTimeOf(from));
  return std::llabs(seconds) / 60;
}

}  // namespace stempeluhr
