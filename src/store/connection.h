// One connection to the MariaDB server (kept by Database, see database.h),
// with prepared statements only: every outside value is a bound parameter. The client
// library is loaded on first use (see mariadb_library.h) so that requests
// which never touch the database do not pay for loading it. Every handle is
// released by its owner's destructor; an open transaction that was not
// committed is rolled back when its Transaction object goes away. Outside a
// Transaction every statement takes effect at once (the server's autocommit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/date_time.h"
#include "store/host_list.h"
#include "store/row.h"

namespace stempeluhr {

class Settings;

// The connection settings of the settings file (db_host, db_user,
// db_password, db_name; optional db_port, db_socket, db_charset,
// db_connect_timeout, db_timeout).
struct DBSettings {
  std::string host;  // one host, or several separated by commas (host_list.h)
  std::string user;
  std::string password;
  std::string name;
  unsigned port = 0;                // 0: the client library's default
  std::string socket;               // empty: the client library's default
  std::string charset = "utf8mb4";  // empty: the client library's default
  // Seconds. A server that does not answer (stopped, or packets dropped)
  // ends the request with an error instead of holding it forever.
  unsigned connect_timeout = 5;  // to establish the connection
  unsigned timeout = 30;         // each read or write on it
};

// Reads the connection settings; throws AppError naming a missing or
// malformed key.
DBSettings DBSet(const Settings& settings);

// A bound parameter: SQL NULL, an integer or a text.
using Param = std::variant<std::monostate, std::int64_t, std::string>;

class Connection {
 public:
  // Connects (no database, then selects settings.name). Throws
  // DatabaseError "Server connect failed." or "failed to select database:
  // <server text>", or the AppError of a client library that cannot be
  // loaded. Every failure of the server is a DatabaseError (database_error.h)
  // carrying the error number. With several hosts, each is tried in order
  // (each within the connect timeout); one that refuses, does not answer or
  // is a cluster node not ready to serve is passed over, and the last one's
  // failure is thrown.
  explicit Connection(const DBSettings& settings);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Each statement is prepared on its first use and kept, one per SQL text,
  // for the life of the connection; it runs with `params` bound to its "?"
  // in order. A failure throws DatabaseError "Error executing query: <server
  // text>" (and the failed statement is closed, prepared again next time).

  // Runs a selection and returns all its rows, every value as text.
  std::vector<Row> Select(std::string_view sql, const std::vector<Param>& params);
  // Runs a data-changing statement; returns the number of rows it changed
  // (a row that already held the new values does not count).
  std::uint64_t Execute(std::string_view sql, const std::vector<Param>& params);

  // True when the server has ended the connection (or is ending it) while
  // it was idle: no round trip, one poll() of the socket. Call only between
  // statements, never while a result is being read.
  bool ClosedByServer() const;

  // The session's time zone is the UTC offset of the process's zone at
  // connect (store/time_zone.h). A kept connection calls this before each
  // use: it sets the offset again when the zone rules give another one now
  // (a daylight-saving change); otherwise it costs one localtime_r.
  void FollowTimeZone();

  struct Handle;  // the client library's MYSQL*, private to the store

 private:
  friend class Transaction;
  std::unique_ptr<Handle> handle_;
  // Connects handle_ to one host; throws its DatabaseError.
  void Open(const DBSettings& settings, const DBHost& host, bool check_ready);

  std::string session_zone_;  // the offset last given to the session
};

// The isolation level of one transaction. READ COMMITTED takes no gap locks:
// the UPDATE of one user's open period then never waits for (or deadlocks
// with) another user's clock event; the lock on the user row still
// serialises one user's events.
enum class Isolation { kServerDefault, kReadCommitted };

// START TRANSACTION on construction; ROLLBACK in the destructor unless
// Commit() ran. `connection` must outlive the Transaction.
class Transaction {
 public:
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
