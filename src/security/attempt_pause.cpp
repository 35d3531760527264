/*
 * Computes how long a sign-in pause still runs from a failed-attempt count, and the German message
 * that names its minutes.
 */
#include "security/attempt_pause.h"

#include <algorithm>

namespace stempeluhr {

std::int64_t PauseSecondsLeft(const AttemptCount& count, int threshold) {
  if (count.attempts < threshold) return 0;
  // 2^4 = 16 already exceeds the longest pause: no larger shift is needed.
  const std::int64_t doublings = std::min<std::int64_t>(count.attempts - threshold, 4);
  const std::int64_t pause_minutes =
      std::min<std::int64_t>(std::int64_t{1} << doublings, kMaxPauseMinutes);
  // Worked: threshold 5 and 7 attempts give 2 doublings, a 4-minute pause; 100 seconds after the
  // last attempt, 140 seconds are left.
  return std::max<std::int64_t>(pause_minutes * 60 - count.seconds_since_last, 0);
}

std::string PauseMessage(std::int64_t seconds_left) {
  const std::int64_t minutes = std::max<std::int64_t>((seconds_left + 59) / 60, 1);
  return "Zu viele Fehlversuche. Bitte versuchen Sie es in " + std::to_string(minutes) +
         (minutes == 1 ? " Minute" : " Minuten") + " erneut.";
}

}  // namespace stempeluhr
