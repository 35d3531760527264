/*
 * Writes a clock event as two statements on the caller's connection. Kommen opens a period from
 * the address and marks the account clocked in. Gehen closes periods with WorkedMinutes from
 * LastTime to now and marks it clocked out.
 */
#include "actions/clock_event.h"

#include <ctime>

#include "actions/worked_minutes.h"
#include "store/statements.h"

namespace stempeluhr {

ClockEvent EventForState(const std::string& state) {
  // Any letter but "K", including an empty one, maps to Kommen.
  return state == "K" ? ClockEvent::kGehen : ClockEvent::kKommen;
}

void WriteClockEvent(Connection& connection, ClockEvent event, std::int64_t user, const Row& row,
                     const std::string& address) {
  if (event == ClockEvent::kKommen) {
    connection.Execute(kInsertPeriod, {user, address});
    connection.Execute(kSetClockedIn, {user});
    return;
  }
  const std::int64_t minutes = WorkedMinutes(row.Time("LastTime"), std::time(nullptr));
  connection.Execute(kClosePeriods, {address, minutes, user});
  connection.Execute(kSetClockedOut, {user});
}

const char* ClockEventWord(ClockEvent event) {
  return event == ClockEvent::kKommen ? "Kommen" : "Gehen";
}

}  // namespace stempeluhr
