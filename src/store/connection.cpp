#include "store/connection.h"

#include <poll.h>

#include <cerrno>
#include <ctime>
#include <map>

#include "store/database_error.h"
#include "store/mariadb_error.h"
#include "store/mariadb_handles.h"
#include "store/mariadb_library.h"
#include "store/statement.h"
#include "store/time_zone.h"

namespace stempeluhr {

struct Connection::Handle {
  explicit Handle(const MariaDBLibrary& library) : db(library), mysql(InitConnection(library)) {}

  // The prepared statement of `sql`, prepared on its first use.
  Statement& Prepared(std::string_view sql) {
    auto it = statements.find(sql);
    if (it == statements.end()) {
      auto statement = std::make_unique<Statement>(db, mysql.get(), sql);
      it = statements.emplace(std::string(sql), std::move(statement)).first;
    }
    return *it->second;
  }

  // Runs `use` on the prepared statement of `sql`. A statement that failed
  // is closed rather than kept: whatever state the failure left it in is not
  // carried into its next use.
  template <typename Use>
  auto WithStatement(std::string_view sql, Use use) {
    Statement& statement = Prepared(sql);
    try {
      return use(statement);
    } catch (...) {
      statements.erase(statements.find(sql));
      throw;
    }
  }

  const MariaDBLibrary& db;
  ConnectionHandle mysql;  // null when the library had no memory for it
  // Kept for the life of the connection: preparing costs a round trip.
  // Declared after `mysql`, so the statements are closed before it.
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements;
};

Connection::Connection(const DBSettings& settings) {
  const std::vector<DBHost> hosts = DBHostList(settings.host, settings.port);
  for (std::size_t i = 0;; ++i) {
    handle_ = std::make_unique<Handle>(MariaDB());
    try {
      // Only a list of hosts is a cluster whose nodes may be up but not
      // ready; a single host costs no extra round trip.
      Open(settings, hosts[i], hosts.size() > 1);
      return;
    } catch (const DatabaseError&) {
      if (i + 1 == hosts.size()) throw;
    }
  }
}

void Connection::Open(const DBSettings& settings, const DBHost& host, bool check_ready) {
  const MariaDBLibrary& db = handle_->db;
  MYSQL* mysql = handle_->mysql.get();
  if (mysql == nullptr) throw MariaDBError(DatabaseStep::kConnect, nullptr, 0);
  if (!settings.charset.empty() &&
      db.mysql_options(mysql, MYSQL_SET_CHARSET_NAME, settings.charset.c_str()) != 0) {
    throw MariaDBError(DatabaseStep::kConnect, nullptr, 0);
  }
  // A stopped server (or a network that drops packets) would otherwise hold
  // the request forever; a timed-out read or write fails with "Lost
  // connection" (2013) and the connection is unusable afterwards.
  const unsigned connect_timeout = settings.connect_timeout;
  const unsigned timeout = settings.timeout;
  if (db.mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout) != 0 ||
      db.mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout) != 0 ||
      db.mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout) != 0) {
    throw MariaDBError(DatabaseStep::kConnect, nullptr, 0);
  }
  // The session runs on the firm's wall-clock time, whatever the server's own
  // zone: sent with the login, so it costs no round trip of its own.
  session_zone_ = SessionTimeZone(std::time(nullptr));
  const std::string zone_command = "SET time_zone = '" + session_zone_ + "'";
  if (db.mysql_options(mysql, MYSQL_INIT_COMMAND, zone_command.c_str()) != 0) {
    throw MariaDBError(DatabaseStep::kConnect, nullptr, 0);
  }
  // No database at connect time: selecting it separately tells a refused
  // login apart from a missing database.
  if (db.mysql_real_connect(mysql, host.name.empty() ? nullptr : host.name.c_str(),
                            settings.user.c_str(), settings.password.c_str(), nullptr, host.port,
                            settings.socket.empty() ? nullptr : settings.socket.c_str(),
                            CLIENT_MULTI_RESULTS) == nullptr) {
    throw MariaDBError(DatabaseStep::kConnect, db.mysql_error(mysql), db.mysql_errno(mysql));
  }
  if (db.mysql_select_db(mysql, settings.name.c_str()) != 0) {
    throw MariaDBError(DatabaseStep::kSelectDatabase, db.mysql_error(mysql), db.mysql_errno(mysql));
  }
  // A Galera node that is joining or cut off from the others accepts
  // connections but refuses statements (1047) until it is synced.
  if (check_ready) {
    const std::vector<Row> ready = Select("SHOW STATUS LIKE 'wsrep_ready'", {});
    if (!ready.empty() && ready.front().TextOrEmpty("Value") != "ON") {
      throw MariaDBError(DatabaseStep::kConnect, nullptr, kErrorNotReady);
    }
  }
}

Connection::~Connection() = default;

std::vector<Row> Connection::Select(std::string_view sql, const std::vector<Param>& params) {
  const auto select = [&](Statement& statement) {
    statement.Execute(params);
    std::vector<Row> rows = statement.FetchAll();
    statement.FreeResult();
    return rows;
  };
  try {
    return handle_->WithStatement(sql, select);
  } catch (const DatabaseError& error) {
    // A schema upgrade added columns to a table that a kept "SELECT *" reads
    // while this process runs: prepared again, it reads the table as it is
    // now. (A selection changes nothing, so running it again is safe.)
    if (error.number() != kErrorNewStatementMetadata) throw;
    return handle_->WithStatement(sql, select);
  }
}

void Connection::SelectEach(std::string_view sql, const std::vector<Param>& params,
                            const std::function<void(const Row&)>& each) {
  // Not run again on new metadata as Select is: rows may have been handed
  // out already. The statements given here name their columns.
  handle_->WithStatement(sql, [&](Statement& statement) {
    statement.Execute(params);
    statement.FetchEach(each);
    statement.FreeResult();
  });
}

std::uint64_t Connection::Execute(std::string_view sql, const std::vector<Param>& params) {
  return handle_->WithStatement(sql, [&](Statement& statement) {
    statement.Execute(params);
    // A statement that returns rows anyway: read them so the connection is
    // ready for the next one.
    statement.FetchAll();
    const std::uint64_t changed = statement.AffectedRows();
    statement.FreeResult();
    return changed;
  });
}

bool Connection::ClosedByServer() const {
  const int fd = static_cast<int>(handle_->db.mysql_get_socket(handle_->mysql.get()));
  if (fd < 0) return true;
  // Between requests the server has nothing to say: anything readable is the
  // end of the connection (a restart, wait_timeout, a killed session), or
  // the error packet that comes before it.
  pollfd entry{fd, POLLIN | POLLRDHUP, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

void Connection::FollowTimeZone() {
  const std::string zone = SessionTimeZone(std::time(nullptr));
  if (zone == session_zone_) return;
  Execute("SET time_zone = '" + zone + "'", {});
  session_zone_ = zone;
}

void Connection::Commit() {
  const MariaDBLibrary& db = handle_->db;
  MYSQL* mysql = handle_->mysql.get();
  if (db.mysql_commit(mysql) != 0) {
    throw MariaDBError(DatabaseStep::kStatement, db.mysql_error(mysql), db.mysql_errno(mysql));
  }
}

void Connection::RollBack() noexcept { handle_->db.mysql_rollback(handle_->mysql.get()); }

}  // namespace stempeluhr
