// A transaction on the database (lock the row, re-check its state, write,
// commit) that is run again from the start after a conflict (conflict_retry.h:
// a deadlock, a lock wait that ran out, a cluster's certification failure).
// The unit's own state check makes running it again safe. The unit runs on the
// process's kept connection (Database) and opens its own Transaction; it may
// run several times, so whatever it records for the caller it sets afresh
// each time.
#pragma once

#include <functional>

namespace stempeluhr {

class Connection;
class Database;

enum class TransactionOutcome {
  kCompleted,       // the unit returned (committed, or refused without writing)
  kFoundCommitted,  // its commit's answer was lost, but its writes are stored
};

// Runs `unit`; after a conflict it runs it again, at most kConflictRetries
// times, and throws the last failure.
// When the connection is lost (2006, 2013: a node that died, a read that
// timed out) and `committed` is given, the outcome of the unit is unknown: it
// may have died in the commit after the server stored it. The connection is
// then discarded, and `committed` is asked on a fresh one whether the unit's
// writes are stored: yes ends with kFoundCommitted, no runs the unit again
// (counted as a retry). Without `committed` a lost connection is thrown.
TransactionOutcome RunTransactionWithRetries(
    Database& database, const std::function<void(Connection&)>& unit,
    const std::function<bool(Connection&)>& committed = {});

}  // namespace stempeluhr
