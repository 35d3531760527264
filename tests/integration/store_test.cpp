/*
 * Runs the store layer against a real test database: a Connection opened from settings, Select and
 * Execute with bound Param values, Row readers that look columns up by name, and Transaction
 * scopes. Every connection starts from StoreTest::App(), and each case edits only the field it
 * tests. Failures are checked by the exact message and the server error number a DatabaseError
 * carries, or by the message alone through ErrorOf. Results are read back through db_.Value and
 * db_.Query, which run outside the connection under test, so a row seen there has really been
 * written or committed.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <fstream>
#include <string>

#include "shell/app_error.h"
#include "store/connection.h"
#include "store/database_error.h"
#include "store/transaction.h"
#include "support/test_database.h"

namespace stempeluhr {
namespace {

using testing::TestDatabase;

class StoreTest : public ::testing::Test {
 protected:
  // A fresh copy on each call, so a case can change user, password, socket or name without
  // touching the fixture or the other cases.
  DBSettings App() const { return db_.AppSettings(); }

  // The message of the AppError that `run` throws, or "" when it throws none.
  template <typename F>
  static std::string ErrorOf(F run) {
    try {
      // Only AppError is caught here; any other exception leaves ErrorOf and fails the test.
      run();
    } catch (const AppError& e) {
      return e.what();
    }
    // No error at all gives "", so a case that expects a message fails visibly when the call
    // succeeds.
    return "";
  }

  TestDatabase db_;
};

TEST_F(StoreTest, ConnectFailuresGiveTheirMessages) {
  // Root with an empty password gets past the login, so the unknown database is reported when the
  // database is selected, not as a failed connect.
  DBSettings root = App();
  root.user = "root";
  root.password.clear();
  const struct {
    const char* what;
    DBSettings settings;
    std::string message;
  } kCases[] = {
      {"no server at the socket",
       [&] {
         // Each lambda is called at once and yields an edited copy of the settings, which keeps
         // the table of cases constant.
         auto s = App();
         s.socket = db_.Dir() + "/no-such.sock";
         return s;
       }(),
       "Server connect failed."},
      {"wrong password",
       [&] {
         // The three login failures share one message; only failures when selecting the database
         // carry the server's text.
         auto s = App();
         s.password += "x";
         return s;
       }(),
       "Server connect failed."},
      {"unknown user",
       [&] {
         auto s = App();
         s.user = "nobody";
         return s;
       }(),
       "Server connect failed."},
      {"database that does not exist",
       [&] {
         auto s = root;
         s.name = "no_such_db";
         return s;
       }(),
       "failed to select database: Unknown database 'no_such_db'"},
      {"database the user may not use",
       [&] {
         auto s = App();
         s.name = "mysql";
         return s;
       }(),
       "failed to select database: Access denied for user 'stempeluhr'@'localhost' to "
       "database 'mysql'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Constructing the Connection is the whole step: connecting and selecting the database both
    // happen there.
    EXPECT_EQ(ErrorOf([&] { Connection connection(c.settings); }), c.message);
  }
}

TEST_F(StoreTest, ConnectsOverTcpToo) {
  std::ifstream port_file(db_.Dir() + "/port");
  unsigned port = 0;
  // The test server writes its TCP port to this file; if it cannot be read, the test stops before
  // connecting.
  ASSERT_TRUE(port_file >> port);
  DBSettings settings = App();
  settings.host = "127.0.0.1";
  settings.socket.clear();
  settings.port = port;
  Connection connection(settings);
  EXPECT_EQ(connection.Select("SELECT CURRENT_USER() AS u", {}).at(0).Text("u"),
            "stempeluhr@127.0.0.1");
}

TEST_F(StoreTest, StatementFailuresCarryTheServerText) {
  Connection connection(App());
  // This row makes the lower-case 'anna' below collide, because Name compares without letter case.
  connection.Execute("INSERT INTO `user` (`Name`) VALUES (?)", {std::string("Anna")});
  const struct {
    const char* sql;
    std::vector<Param> params;
    std::string message;
    // 0 marks the store's own count of placeholders, which fails before anything is sent to the
    // server.
    unsigned number;  // the server's error number; 0 for the store's own check
  } kCases[] = {
      {"SELEKT 1",
       {},
       "Error executing query: You have an error in your SQL syntax; check the manual that "
       "corresponds to your MariaDB server version for the right syntax to use near 'SELEKT 1' "
       "at line 1",
       1064},
      {"SELECT nope FROM `user`",
       {},
       "Error executing query: Unknown column 'nope' in 'SELECT'",
       1054},
      {"INSERT INTO `user` (`Name`) VALUES (?)",
       {std::string("anna")},
       "Error executing query: Duplicate entry 'anna' for key 'Name'",
       1062},
      {"DELETE FROM `user`",
       {},
       "Error executing query: DELETE command denied to user 'stempeluhr'@'localhost' for "
       "table `" +
           db_.name() + "`.`user`",
       1142},
      {"SELECT * FROM `user` WHERE `iduser` = ?",
       {},
       "Error executing query: the statement has 1 parameters, but 0 were given",
       0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sql);
    try {
      // Select is used even for INSERT and DELETE, so prepare and execute errors take the same
      // path.
      connection.Select(c.sql, c.params);
      ADD_FAILURE() << "no error";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.number(), c.number);
    }
  }
  // The connection is still usable after failed statements.
  EXPECT_EQ(connection.Select("SELECT `Name` FROM `user`", {}).size(), 1u);
}

TEST_F(StoreTest, RefusedPreparesLeaveNoMemoryBehind) {
  // A kept connection (a FastCGI worker) may see the same prepare refused at
  // every request, e.g. after a grant was revoked. Each refused statement
  // must be closed: one left open holds several kilobytes of the client
  // library until the connection ends. The heap in use (glibc's count) must
  // not grow with the number of refusals; the first ones are not counted, as
  // they may fill buffers the connection keeps.
  Connection connection(App());
  // A statement that unexpectedly succeeds ends the loop at once, so it is reported once rather
  // than once per turn.
  auto refuse = [&](int times) {
    for (int i = 0; i < times; ++i) {
      try {
        connection.Select("DELETE FROM `user`", {});
        ADD_FAILURE() << "DELETE was allowed";
        return;
      } catch (const DatabaseError& e) {
        EXPECT_EQ(e.number(), 1142u);
      }
    }
  };
  // Warm-up turns; buffers that the connection keeps may be allocated here and are not counted.
  refuse(10);
  // uordblks is the number of bytes glibc currently has handed out.
  const std::size_t before = mallinfo2().uordblks;
  refuse(200);
  const std::size_t after = mallinfo2().uordblks;
  // 16 KiB over 200 refusals allows about 80 bytes per refusal, while one statement left open
  // holds several kilobytes.
  EXPECT_LT(after, before + 16 * 1024)
      << "the heap grew from " << before << " to " << after << " bytes over 200 refused prepares";
}

TEST_F(StoreTest, TextParametersAreStoredIntact) {
  // Quotes, comment markers, a backslash, non-ASCII letters, an empty string, control characters,
  // LIKE wildcards and a four-byte character must all come back exactly as bound.
  static const char* const kNames[] = {
      "O'Brien",           "' OR 1=1 --",  "\"; DROP TABLE `user`; --",
      "back\\slash",       "Jürgen Größe", "",
      "tab\tand\nnewline", "%_",           "😀 emoji",
  };
  Connection connection(App());
  for (const char* name : kNames) {
    connection.Execute("INSERT INTO `user` (`Name`, `MailAdress`) VALUES (?, ?)",
                       {std::string(name), std::string(name) + "@example.org"});
  }
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    const auto rows =
        connection.Select("SELECT * FROM `user` WHERE `Name` = ?", {std::string(name)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Text("Name"), name);
    EXPECT_EQ(rows[0].Text("MailAdress"), std::string(name) + "@example.org");
  }
  // Nine rows prove that none of the names split a statement or dropped the table.
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user`"), std::to_string(std::size(kNames)));
  // Real UTF-8 in the table, not bytes of another character set.
  EXPECT_EQ(db_.Value("SELECT HEX(`Name`) FROM `user` WHERE `Name` LIKE 'J%'"),
            "4AC3BC7267656E204772C3B6C39F65");
  // 12 characters, while the UTF-8 form takes 15 bytes because ü, ö and ß need two each.
  EXPECT_EQ(db_.Value("SELECT CHAR_LENGTH(`Name`) FROM `user` WHERE `Name` LIKE 'J%'"), "12");
}

TEST_F(StoreTest, NamesCompareWithoutLetterCase) {
  Connection connection(App());
  connection.Execute("INSERT INTO `user` (`Name`) VALUES (?)", {std::string("Jürgen")});
  // The upper-case Ü must match the stored ü, so case folding covers non-ASCII letters too.
  EXPECT_EQ(
      connection.Select("SELECT * FROM `user` WHERE `Name` = ?", {std::string("JÜRGEN")}).size(),
      1u);
}

TEST_F(StoreTest, IntegerAndNullParameters) {
  Connection connection(App());
  // 5'000'000'000 is beyond the 32-bit range, so it must be bound as 64 bits to survive;
  // std::monostate binds SQL NULL.
  connection.Execute("INSERT INTO `zeiten` (`iduser`, `mins`, `ipInTime`) VALUES (?, ?, ?)",
                     {std::int64_t{7}, std::int64_t{5'000'000'000}, std::monostate{}});
  EXPECT_EQ(db_.Query("SELECT `iduser`, `mins`, `ipInTime` FROM `zeiten`"),
            (std::vector<std::vector<std::string>>{{"7", "5000000000", "NULL"}}));
}

TEST_F(StoreTest, NullsEmptyTextsAndColumnNames) {
  Connection connection(App());
  const auto rows = connection.Select("SELECT NULL AS n, '' AS e, 42 AS Num", {});
  ASSERT_EQ(rows.size(), 1u);
  const Row& row = rows[0];
  // NULL and '' stay apart: Text gives nullopt for the first and "" for the second, and
  // TextOrEmpty merges them.
  EXPECT_EQ(row.Text("n"), std::nullopt);
  EXPECT_EQ(row.TextOrEmpty("n"), "");
  EXPECT_EQ(row.Time("n"), std::nullopt);
  EXPECT_EQ(row.Text("e"), "");
  // The alias is Num, so the column lookup ignores letter case.
  EXPECT_EQ(row.Text("num"), "42");
  EXPECT_EQ(row.Text("NUM"), "42");
  EXPECT_EQ(ErrorOf([&] { row.Text("missing"); }), "Column not found: missing");
  EXPECT_EQ(ErrorOf([&] { row.Time("Num"); }), "Column Num does not hold a date and time");
}

TEST_F(StoreTest, WholeUserRowReadsByName) {
  Connection connection(App());
  connection.Execute(
      "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `TotalTime`, `MailAdress`, "
      "`CreateIP`, `CreateTime`) VALUES (?, ?, 'Z', '2014-03-05 09:07:03', 0, ?, ?, now())",
      {std::string("Anna"), std::string("ABCDEF"), std::string("a@example.org"),
       std::string("10.0.0.1")});
  const auto rows = connection.Select("SELECT * FROM `user` WHERE `Name` = ?", {"Anna"});
  ASSERT_EQ(rows.size(), 1u);
  const Row& row = rows[0];
  // The table starts empty in each test, so the first insert gets id 1.
  EXPECT_EQ(row.Text("iduser"), "1");
  EXPECT_EQ(row.Text("pwd"), "ABCDEF");
  EXPECT_EQ(row.Text("lastin"), "Z");
  EXPECT_EQ(row.Text("LastTime"), "2014-03-05 09:07:03");
  EXPECT_EQ(row.Time("LastTime"), (DateTime{2014, 3, 5, 9, 7, 3}));
  // 2014-03-05 09:07:03 is printed as day-month-two-digit-year, with no leading zeros on day and
  // month: 5-3-14 09:07:03.
  EXPECT_EQ(DateTimeText(row.Time("LastTime")), "5-3-14 09:07:03");
  EXPECT_EQ(row.Text("TotalTime"), "0");
  // Columns left out of the INSERT read as nullopt, both as time and as text.
  EXPECT_EQ(row.Time("RegisterTime"), std::nullopt);
  EXPECT_EQ(row.Text("RegisterIP"), std::nullopt);
  EXPECT_TRUE(row.Time("CreateTime").has_value());
}

// A schema upgrade adds a column while a process keeps its statements (a
// FastCGI worker): its next "SELECT *" reads the table as it is now instead
// of failing.
TEST_F(StoreTest, KeptSelectionsFollowAnAddedColumn) {
  Connection connection(App());
  connection.Execute("INSERT INTO `user` (`Name`) VALUES ('Anna')", {});
  const char kSql[] = "SELECT * FROM `user` WHERE `Name` = ?";
  ASSERT_EQ(connection.Select(kSql, {"Anna"}).size(), 1u);
  // The ALTER goes through db_, while the connection under test keeps its earlier statement for
  // kSql.
  db_.Execute("ALTER TABLE `user` ADD COLUMN `Added` INT NOT NULL DEFAULT 7");
  const auto rows = connection.Select(kSql, {"Anna"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Text("Added"), "7");
}

// Dates and times are fetched as numbers and written by the program: the
// text must be the server's own, whatever the column's precision.
TEST_F(StoreTest, DatesAndTimesReadAsTheServerWritesThem) {
  Connection connection(App());
  // An empty sql_mode lets the server accept the zero date among the values below instead of
  // refusing it.
  connection.Execute("SET SESSION sql_mode = ''", {});
  static const char* const kTypes[] = {"DATE", "DATETIME", "DATETIME(1)", "DATETIME(3)",
                                       "DATETIME(6)"};
  std::string typed, written;
  // For i = 1, typed gains ", CAST(? AS DATETIME) AS c1" and written gains ", CAST(CAST(? AS
  // DATETIME) AS CHAR) AS c1"; the second form makes the server write the text itself.
  for (std::size_t i = 0; i < std::size(kTypes); ++i) {
    const std::string expression = std::string("CAST(? AS ") + kTypes[i] + ")";
    typed += (i ? ", " : "") + expression + " AS c" + std::to_string(i);
    written += (i ? ", " : "") + ("CAST(" + expression + " AS CHAR) AS c") + std::to_string(i);
  }
  static const char* const kValues[] = {
      "2026-12-17 08:05:09.123456", "2014-03-05 00:00:00", "1999-12-31 23:59:59.999999",
      "2026-03-29 02:30:00.05",     "0000-00-00 00:00:00", "2026-10-25 02:59:59.000001",
  };
  for (const char* value : kValues) {
    // Every CAST has its own placeholder, so the value is bound once per column.
    const std::vector<Param> values(std::size(kTypes), std::string(value));
    const auto fetched = connection.Select("SELECT " + typed, values);
    const auto expected = connection.Select("SELECT " + written, values);
    ASSERT_EQ(fetched.size(), 1u);
    for (std::size_t i = 0; i < std::size(kTypes); ++i) {
      const std::string column = "c" + std::to_string(i);
      SCOPED_TRACE(std::string(value) + " as " + kTypes[i]);
      // Whatever the server does with the extra fraction digits, the fetched text must equal the
      // text the server writes.
      EXPECT_EQ(fetched[0].Text(column), expected[0].Text(column));
    }
  }
  const auto row = connection.Select(
      "SELECT " + typed, std::vector<Param>(std::size(kTypes), std::string(kValues[0])));
  EXPECT_EQ(row[0].Text("c0"), "2026-12-17");
  EXPECT_EQ(row[0].Text("c1"), "2026-12-17 08:05:09");
  EXPECT_EQ(row[0].Text("c3"), "2026-12-17 08:05:09.123");
  EXPECT_EQ(row[0].Text("c4"), "2026-12-17 08:05:09.123456");
  // Time drops the fraction: DATETIME(3) 08:05:09.123 gives whole second 9.
  EXPECT_EQ(row[0].Time("c3"), (DateTime{2026, 12, 17, 8, 5, 9}));
}

TEST_F(StoreTest, LongValuesAreFetchedWhole) {
  // Values longer than the first fetch buffer, growing from row to row and
  // column to column, so every buffer is enlarged at least once.
  Connection connection(App());
  // Column a goes 1000, 1, 5000 characters and column b goes 5, 70000, 3, so each column meets a
  // value longer than every earlier one.
  const auto rows = connection.Select(
      "SELECT REPEAT('a', ?) AS a, 'short' AS b UNION ALL "
      "SELECT 'x', REPEAT('b', ?) UNION ALL SELECT REPEAT('c', ?), REPEAT('d', 3)",
      {std::int64_t{1000}, std::int64_t{70000}, std::int64_t{5000}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Text("a"), std::string(1000, 'a'));
  EXPECT_EQ(rows[0].Text("b"), "short");
  EXPECT_EQ(rows[1].Text("a"), "x");
  EXPECT_EQ(rows[1].Text("b"), std::string(70000, 'b'));
  EXPECT_EQ(rows[2].Text("a"), std::string(5000, 'c'));
  EXPECT_EQ(rows[2].Text("b"), "ddd");
}

TEST_F(StoreTest, SelectionWithoutRowsAndChangedRowCounts) {
  Connection connection(App());
  // No matching row gives an empty result, not an error.
  EXPECT_TRUE(
      connection.Select("SELECT * FROM `user` WHERE `iduser` = ?", {std::int64_t{1}}).empty());
  for (int i = 0; i < 3; ++i) {
    connection.Execute("INSERT INTO `zeiten` (`iduser`, `inTime`, `mins`) VALUES (?, now(), 0)",
                       {std::int64_t{i < 2 ? 4 : 5}});
  }
  const char* kClose =
      "UPDATE `zeiten` SET `outTime` = now(), `mins` = ? WHERE `iduser` = ? AND `outTime` IS "
      "NULL";
  // Execute returns the rows changed: 2 for user 4. The same update then finds no open row and
  // returns 0.
  EXPECT_EQ(connection.Execute(kClose, {std::int64_t{10}, std::int64_t{4}}), 2u);
  EXPECT_EQ(connection.Execute(kClose, {std::int64_t{10}, std::int64_t{4}}), 0u);
}

TEST_F(StoreTest, StatementsOutsideATransactionTakeEffectAtOnce) {
  {
    // The connection closes before the count, and no commit is ever called: the insert must
    // already be stored.
    Connection connection(App());
    connection.Execute("INSERT INTO `user` (`Name`) VALUES (?)", {std::string("Anna")});
  }
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user`"), "1");
}

TEST_F(StoreTest, TransactionRollsBackUnlessCommitted) {
  Connection connection(App());
  {
    // A Transaction that is destroyed without Commit rolls back what was done inside it.
    Transaction transaction(connection);
    connection.Execute("INSERT INTO `user` (`Name`) VALUES (?)", {std::string("Lost")});
    EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user`"), "0");  // not yet visible to others
  }
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user`"), "0");
  try {
    Transaction transaction(connection);
    connection.Execute("INSERT INTO `user` (`Name`) VALUES (?)", {std::string("Failed")});
    // "failed" collides with "Failed" under the case-free key, so the throw skips Commit and the
    // first insert is rolled back as well.
    connection.Execute("INSERT INTO `user` (`Name`) VALUES (?)", {std::string("failed")});
    transaction.Commit();
    FAIL() << "the duplicate name was accepted";
  } catch (const AppError&) {
  }
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user`"), "0");
  {
    Transaction transaction(connection);
    connection.Execute("INSERT INTO `user` (`Name`) VALUES (?)", {std::string("Kept")});
    transaction.Commit();
  }
  EXPECT_EQ(db_.Query("SELECT `Name` FROM `user`"),
            (std::vector<std::vector<std::string>>{{"Kept"}}));
}

TEST_F(StoreTest, LockedRowWaitsForTheOtherTransaction) {
  // A clock event reads its row FOR UPDATE: a second reader of the same row
  // sees the first one's change only after that one is committed.
  db_.Execute("INSERT INTO `user` (`Name`, `LastIn`) VALUES ('Anna', 'G')");
  Connection first(App());
  Connection second(App());
  Transaction first_transaction(first);
  first.Select("SELECT * FROM `user` WHERE `iduser` = ? FOR UPDATE", {std::int64_t{1}});
  first.Execute("UPDATE `user` SET `LastIn` = 'K' WHERE `iduser` = ?", {std::int64_t{1}});
  // Only this session waits 1 second for a lock, so the blocked read below fails quickly.
  second.Execute("SET innodb_lock_wait_timeout = 1", {});
  Transaction second_transaction(second);
  // first still holds the row lock it took with FOR UPDATE, so this read waits until the timeout.
  EXPECT_EQ(ErrorOf([&] {
              second.Select("SELECT * FROM `user` WHERE `iduser` = ? FOR UPDATE",
                            {std::int64_t{1}});
            }),
            "Error executing query: Lock wait timeout exceeded; try restarting transaction");
  // The commit releases the lock; the same read on second now succeeds and sees first's change.
  first_transaction.Commit();
  EXPECT_EQ(second.Select("SELECT * FROM `user` WHERE `iduser` = ? FOR UPDATE", {std::int64_t{1}})
                .at(0)
                .Text("LastIn"),
            "K");
}

}  // namespace
}  // namespace stempeluhr
