// The writes of one clock event, shared by the clock button of a visit and
// the terminal at the door: "Kommen" inserts an open period and marks the
// account clocked in, "Gehen" closes its open period with the real elapsed
// minutes and marks it clocked out; either spends the account's
// identifiers. The caller holds the account's row locked in its
// transaction and has checked that the event is wanted.
#pragma once

#include <cstdint>
#include <string>

#include "store/connection.h"

namespace stempeluhr {

enum class ClockEvent { kKommen, kGehen };

// The event for an account's state letter: "G" → Kommen, "K" → Gehen.
ClockEvent EventForState(const std::string& state);

// Writes `event` for account `user` (its locked row `row`) from `address`.
void WriteClockEvent(Connection& connection, ClockEvent event, std::int64_t user, const Row& row,
                     const std::string& address);

// "Kommen" or "Gehen".
const char* ClockEventWord(ClockEvent event);

}  // namespace stempeluhr
