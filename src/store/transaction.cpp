#include "store/transaction.h"

#include "store/connection.h"

namespace stempeluhr {

Transaction::Transaction(Connection& connection, Isolation isolation) : connection_(connection) {
  // Applies to the next transaction only; the session's level stays.
  if (isolation == Isolation::kReadCommitted) {
    connection_.Execute("SET TRANSACTION ISOLATION LEVEL READ COMMITTED", {});
  }
  connection_.Execute("START TRANSACTION", {});
}

Transaction::~Transaction() {
  if (!done_) connection_.RollBack();
}

void Transaction::Commit() {
  connection_.Commit();
  done_ = true;
}

}  // namespace stempeluhr
