// One transaction on a Connection: START TRANSACTION on construction,
// ROLLBACK in the destructor unless Commit() ran, so that a failure anywhere
// in between leaves nothing half-written. `connection` must outlive the
// Transaction; one at a time per connection.
#pragma once

namespace stempeluhr {

class Connection;

// The isolation level of one transaction. READ COMMITTED takes no gap locks:
// the UPDATE of one user's open period then never waits for (or deadlocks
// with) another user's clock event, and a locking read of the mail queue
// never holds up the web program's INSERT of a new job; the lock on the row
// itself still serialises the writers of that row.
enum class Isolation { kServerDefault, kReadCommitted };

class Transaction {
 public:
  // Throws DatabaseError "Error executing query: <server text>".
  explicit Transaction(Connection& connection, Isolation isolation = Isolation::kServerDefault);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Throws DatabaseError "Error executing query: <server text>".
  void Commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace stempeluhr
