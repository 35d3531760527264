// How long failed sign-in attempts pause an account or a client address.
// Attempts count while each comes within the window (15 minutes) of the one
// before. From the threshold's attempt on, each further attempt doubles the
// pause (1, 2, 4 ... minutes, at most 15), counted from the last attempt.
// Pure: the counts come from the database.
#pragma once

#include <cstdint>
#include <string>

namespace stempeluhr {

// Attempts older than this are not counted.
inline constexpr int kAttemptWindowMinutes = 15;
inline constexpr int kMaxPauseMinutes = 15;
// Failed logins of one account, and from one client address, that start a
// pause.
inline constexpr int kAccountAttemptThreshold = 5;
inline constexpr int kAddressAttemptThreshold = 50;

// The attempts that count and the seconds since the last of them.
struct AttemptCount {
  std::int64_t attempts = 0;
  std::int64_t seconds_since_last = 0;
};

// Seconds of pause left; 0 when the next attempt may be made.
std::int64_t PauseSecondsLeft(const AttemptCount& count, int threshold);

// "Zu viele Fehlversuche. Bitte versuchen Sie es in N Minuten erneut." with
// the minutes rounded up ("in 1 Minute" for one).
std::string PauseMessage(std::int64_t seconds_left);

}  // namespace stempeluhr
