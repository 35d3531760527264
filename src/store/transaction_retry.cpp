#include "store/transaction_retry.h"

#include "store/conflict_retry.h"
#include "store/database.h"

namespace stempeluhr {

TransactionOutcome RunTransactionWithRetries(Database& database,
                                             const std::function<void(Connection&)>& unit,
                                             const std::function<bool(Connection&)>& committed) {
  // Set when the last run lost its connection: before anything runs again,
  // the fresh connection is asked whether that run's commit was stored.
  bool ask_committed = false;
  return RetryOnConflict(
      [&] {
        if (ask_committed) {
          ask_committed = false;
          if (committed(database.KeptConnection())) return TransactionOutcome::kFoundCommitted;
        }
        unit(database.KeptConnection());
        return TransactionOutcome::kCompleted;
      },
      [&](const DatabaseError& error) {
        if (!committed || !IsConnectionLost(error.number())) return false;
        // Nothing of the old session can be used; the server has ended or
        // will end it (and roll back what it did not commit).
        database.Discard();
        ask_committed = true;
        return true;
      });
}

}  // namespace stempeluhr
