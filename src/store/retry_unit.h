// A unit of work on the database (lock the row, re-check its state, write,
// commit) that is run again from the start when the server gives up on it
// for a reason that says nothing about the data: a deadlock, a lock wait that
// ran out, or a Galera cluster's certification failure (1213, 1205). The
// unit's own state check makes running it again safe. The unit runs on the
// process's one connection (Database) and opens its own Transaction; it may
// run several times, so whatever it records for the caller it sets afresh
// each time.
#pragma once

#include <functional>

namespace stempeluhr {

class Connection;
class Database;

// More runs after the first one.
inline constexpr int kUnitRetries = 3;

enum class UnitEnd {
  kRan,             // the unit returned (committed, or refused without writing)
  kFoundCommitted,  // its commit's answer was lost, but its writes are stored
};

// Runs `unit`. On 1213/1205 it waits a short random time and runs it again,
// at most kUnitRetries times; the last failure is thrown.
// When the connection is lost (2006, 2013: a node that died, a read that
// timed out) and `committed` is given, the outcome of the unit is unknown: it
// may have died in the commit after the server stored it. The connection is
// then discarded, and `committed` is asked on a fresh one whether the unit's
// writes are stored: yes ends with kFoundCommitted, no runs the unit again
// (counted as a retry). Without `committed` a lost connection is thrown.
UnitEnd RunUnit(Database& database, const std::function<void(Connection&)>& unit,
                const std::function<bool(Connection&)>& committed = {});

// Whether a DatabaseError with `number` asks for the transaction to be run
// again (1213, 1205), or tells that the connection is gone.
bool IsRetryable(unsigned number);
bool IsConnectionLost(unsigned number);

}  // namespace stempeluhr
