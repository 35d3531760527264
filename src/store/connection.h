// One connection to the MariaDB server (kept by Database, see database.h),
// with prepared statements only: every outside value is a bound parameter.
// The client library is loaded on first use (see mariadb_library.h) so that
// requests which never touch the database do not pay for loading it. The
// connection owns its handle and its statements and releases them in its
// destructor. Outside a Transaction (transaction.h) every statement takes
// effect at once (the server's autocommit). Every failure of the server is a
// DatabaseError (database_error.h) carrying the error number, with the
// message of mariadb_error.h. One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/db_settings.h"
#include "store/host_list.h"
#include "store/param.h"
#include "store/row.h"

namespace stempeluhr {

class Connection {
 public:
  // Connects (no database, then selects settings.name). Throws
  // DatabaseError "Server connect failed." or "failed to select database:
  // <server text>", or the AppError of a client library that cannot be
  // loaded. With several hosts, each is tried in order (each within the
  // connect timeout); one that refuses, does not answer or is a cluster node
  // not ready to serve is passed over, and the last one's failure is thrown.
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
  // Runs a selection and gives its rows to `each` one at a time as they
  // arrive, so that a result of any size is never held whole. `each` must
  // not use this connection; what it throws ends the selection.
  void SelectEach(std::string_view sql, const std::vector<Param>& params,
                  const std::function<void(const Row&)>& each);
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

 private:
  friend class Transaction;
  // COMMIT; throws DatabaseError "Error executing query: <server text>".
  void Commit();
  // ROLLBACK, never throwing: when it fails the session is gone, and the
  // server rolls back a lost session itself.
  void RollBack() noexcept;

  // Connects handle_ to one host; throws its DatabaseError.
  void Open(const DBSettings& settings, const DBHost& host, bool check_ready);

  struct Handle;  // the client library's MYSQL* and the kept statements
  std::unique_ptr<Handle> handle_;
  std::string session_zone_;  // the offset last given to the session
};

}  // namespace stempeluhr
