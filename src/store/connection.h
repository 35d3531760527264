// One connection to the MariaDB server for one request, with prepared
// statements only: every outside value is a bound parameter. The client
// library is loaded on first use (see mariadb_library.h) so that requests
// which never touch the database do not pay for loading it. Every handle is
// released by its owner's destructor; an open transaction that was not
// committed is rolled back when its Transaction object goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace stempeluhr {

class Settings;

// The connection settings of the settings file (db_host, db_user,
// db_password, db_name; optional db_port, db_socket, db_charset).
struct DBSettings {
  std::string host;
  std::string user;
  std::string password;
  std::string name;
  unsigned port = 0;        // 0: the client library's default
  std::string socket;       // empty: the client library's default
  std::string charset = "utf8mb4";
};

// Reads the connection settings; throws AppError naming a missing key.
DBSettings DBSet(const Settings& settings);

// A calendar date and time as the server stores it (DATETIME).
struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// A bound parameter: SQL NULL, an integer or a text.
using Param = std::variant<std::monostate, std::int64_t, std::string>;

// One fetched row; columns are found by name without regard to letter case,
// as the server compares them. A missing column throws AppError.
class Row {
 public:
  std::optional<std::string> Text(std::string_view column) const;      // null -> nullopt
  std::string TextOrEmpty(std::string_view column) const;              // null -> ""
  std::optional<DateTime> Time(std::string_view column) const;         // DATETIME column

  // Filled by the statement code.
  std::vector<std::string> names;
  std::vector<std::optional<std::string>> values;

 private:
  std::size_t Index(std::string_view column) const;
};

class Connection {
 public:
  // Connects and selects the database. Throws AppError "Server connect
  // failed." or "failed to select database: <server text>".
  explicit Connection(const DBSettings& settings);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a selection and returns all its rows.
  std::vector<Row> Select(std::string_view sql, const std::vector<Param>& params);
  // Runs a data-changing statement and returns the number of affected rows.
  std::uint64_t Execute(std::string_view sql, const std::vector<Param>& params);

  // Statement failures throw AppError "Error executing query: <server text>".

  struct Handle;  // the client library's MYSQL*, private to the store

 private:
  friend class Transaction;
  std::unique_ptr<Handle> handle_;
};

// START TRANSACTION on construction; ROLLBACK in the destructor unless
// Commit() ran.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

// The date-time text users read: "5-3-14 09:07:03" (day and month without
// leading zero, two-digit year); exactly midnight gives the date alone; no
// value gives the empty text.
std::string DateTimeText(const std::optional<DateTime>& value);

}  // namespace stempeluhr
