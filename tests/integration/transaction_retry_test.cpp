// The retry of a transaction against the real server: a lock wait that runs
// out (1205) and a connection that goes away are provoked for real, with a
// second session holding the row and the server killing the unit's session.
#include "store/transaction_retry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/settings.h"
#include "store/conflict_retry.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/database_error.h"
#include "store/transaction.h"
#include "support/test_database.h"

namespace stempeluhr {
namespace {

using testing::TestDatabase;

// The unit's lock waits end after this many seconds instead of the server's 50.
constexpr char kShortLockWait[] = "SET SESSION innodb_lock_wait_timeout = 1";
constexpr char kLockAnna[] = "SELECT * FROM `user` WHERE `Name` = 'Anna' FOR UPDATE";
constexpr char kCountVisit[] =
    "UPDATE `user` SET `TotalTime` = `TotalTime` + 1 WHERE `Name` = 'Anna'";

class TransactionRetryTest : public ::testing::Test {
 protected:
  TransactionRetryTest()
      : settings_(Settings::Parse(db_.SettingsText(), "test.conf")), database_(settings_) {
    db_.Execute(
        "INSERT INTO `user` (`Name`, `LastIn`, `LastTime`, `TotalTime`) "
        "VALUES ('Anna', 'G', now(), 0)");
  }

  std::string Visits() { return db_.Value("SELECT `TotalTime` FROM `user` WHERE `Name` = 'Anna'"); }

  // A second session that holds Anna's row locked until Release().
  struct Holder {
    explicit Holder(const DBSettings& settings) : connection(settings) {
      transaction.emplace(connection);
      connection.Select(kLockAnna, {});
    }
    void Release() { transaction.reset(); }
    Connection connection;
    std::optional<Transaction> transaction;
  };

  TestDatabase db_;
  Settings settings_;
  Database database_;
};

TEST_F(TransactionRetryTest, LockWaitThatRanOutRunsTheUnitAgain) {
  Holder holder(db_.AppSettings());
  int runs = 0;
  const TransactionOutcome end = RunTransactionWithRetries(database_, [&](Connection& connection) {
    // The other session lets go only after the first run gave up waiting.
    if (++runs == 2) holder.Release();
    connection.Execute(kShortLockWait, {});
    Transaction transaction(connection, Isolation::kReadCommitted);
    connection.Select(kLockAnna, {});
    connection.Execute(kCountVisit, {});
    transaction.Commit();
  });
  EXPECT_EQ(end, TransactionOutcome::kCompleted);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(Visits(), "1");  // the failed run left nothing behind
}

TEST_F(TransactionRetryTest, UnitThatNeverGetsItsLockFailsAfterTheLastRetry) {
  Holder holder(db_.AppSettings());
  int runs = 0;
  try {
    RunTransactionWithRetries(database_, [&](Connection& connection) {
      ++runs;
      connection.Execute(kShortLockWait, {});
      Transaction transaction(connection, Isolation::kReadCommitted);
      connection.Select(kLockAnna, {});
      transaction.Commit();
    });
    ADD_FAILURE() << "the unit got a lock that another session holds";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.number(), kErrorLockWaitTimeout);
    EXPECT_STREQ(e.what(),
                 "Error executing query: Lock wait timeout exceeded; try restarting transaction");
  }
  EXPECT_EQ(runs, 1 + kConflictRetries);
}

TEST_F(TransactionRetryTest, LostConnectionAsksWhetherTheUnitWasStored) {
  // The server ends the unit's session in its first run, after its write:
  // the commit that follows fails with the connection gone, just as when a
  // node dies during a commit.
  const struct {
    const char* what;
    bool has_check;
    bool stored;  // the check's answer
    TransactionOutcome end;
    int runs;
  } kCases[] = {
      {"stored: not run again", true, true, TransactionOutcome::kFoundCommitted, 1},
      {"not stored: run again on a new connection", true, false, TransactionOutcome::kCompleted, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    int runs = 0;
    int checks = 0;
    const TransactionOutcome end = RunTransactionWithRetries(
        database_,
        [&](Connection& connection) {
          ++runs;
          Transaction transaction(connection, Isolation::kReadCommitted);
          connection.Execute(kCountVisit, {});
          if (runs == 1) {
            db_.Execute(
                "KILL CONNECTION " +
                connection.Select("SELECT CONNECTION_ID() AS `id`", {}).front().TextOrEmpty("id"));
          }
          transaction.Commit();
        },
        [&](Connection&) {
          ++checks;
          return c.stored;
        });
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(checks, 1);
  }
  // The killed runs were rolled back by the server; the one rerun counted.
  EXPECT_EQ(Visits(), "1");
}

TEST_F(TransactionRetryTest, LostConnectionWithoutACheckIsThrown) {
  int runs = 0;
  try {
    RunTransactionWithRetries(database_, [&](Connection& connection) {
      ++runs;
      db_.Execute(
          "KILL CONNECTION " +
          connection.Select("SELECT CONNECTION_ID() AS `id`", {}).front().TextOrEmpty("id"));
      connection.Select("SELECT 1", {});
    });
    ADD_FAILURE() << "a statement on a killed connection returned";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(IsConnectionLost(e.number())) << e.number() << " " << e.what();
  }
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace stempeluhr
