#include "store/connection.h"

#include <poll.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "shell/app_error.h"
#include "store/database_error.h"
#include "store/date_time.h"
#include "store/mariadb_library.h"
#include "store/time_zone.h"

namespace stempeluhr {

namespace {

enum class Failure { kConnect, kSelectDatabase, kStatement };

// The one place that turns a failure of the server or the client library
// into the message the user reads, with the error number for the callers.
DatabaseError MariaDBError(Failure failure, const char* server_text, unsigned number) {
  const std::string text = server_text != nullptr ? server_text : "";
  switch (failure) {
    case Failure::kConnect:
      return DatabaseError("Server connect failed.", number);
    case Failure::kSelectDatabase:
      return DatabaseError("failed to select database: " + text, number);
    case Failure::kStatement:
      break;
  }
  return DatabaseError("Error executing query: " + text, number);
}

// Result values are fetched into buffers of this size first; a longer value
// is fetched again into a buffer of its full length.
constexpr unsigned long kFirstBufferSize = 256;

// How a result column is fetched: dates and date-times as MYSQL_TIME, the
// rest as text.
struct ColumnKind {
  enum_field_types type = MYSQL_TYPE_STRING;
  unsigned decimals = 0;
  bool temporal = false;
};

ColumnKind ColumnKindOf(const MYSQL_FIELD& field) {
  const bool temporal = field.type == MYSQL_TYPE_DATE || field.type == MYSQL_TYPE_DATETIME ||
                        field.type == MYSQL_TYPE_TIMESTAMP;
  return ColumnKind{field.type, field.decimals, temporal};
}

// The text the client library makes of a fetched date or date-time:
// "YYYY-MM-DD", or "YYYY-MM-DD hh:mm:ss" with as many digits of the second's
// fraction as the column declares (up to six). The zero date stays
// "0000-00-00 00:00:00".
std::string TemporalText(const MYSQL_TIME& value, const ColumnKind& kind) {
  std::string text = SqlDateTime(DateTime{static_cast<int>(value.year),
                                          static_cast<int>(value.month),
                                          static_cast<int>(value.day),
                                          static_cast<int>(value.hour),
                                          static_cast<int>(value.minute),
                                          static_cast<int>(value.second)});
  if (kind.type == MYSQL_TYPE_DATE) {
    text.resize(10);
  } else if (kind.decimals > 0 && kind.decimals <= 6) {
    const std::string fraction = std::to_string(value.second_part % 1000000);
    text += '.';
    text.append(6 - fraction.size(), '0');
    text += fraction;
    text.resize(20 + kind.decimals);
  }
  return text;
}

// One prepared statement, closed when it goes out of scope.
class Statement {
 public:
  Statement(const MariaDBLibrary& db, MYSQL* mysql, std::string_view sql)
      : db_(db), stmt_(db.mysql_stmt_init(mysql)) {
    if (stmt_ == nullptr) {
      throw MariaDBError(Failure::kStatement, db.mysql_error(mysql), db.mysql_errno(mysql));
    }
    if (db_.mysql_stmt_prepare(stmt_, sql.data(), sql.size()) != 0) Fail();
  }
  ~Statement() { db_.mysql_stmt_close(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Execute(const std::vector<Param>& params) {
    const unsigned long expected = db_.mysql_stmt_param_count(stmt_);
    if (expected != params.size()) {
      throw MariaDBError(Failure::kStatement,
                         ("the statement has " + std::to_string(expected) + " parameters, but " +
                          std::to_string(params.size()) + " were given")
                             .c_str(),
                         0);
    }
    std::vector<MYSQL_BIND> binds(params.size());
    std::vector<unsigned long> lengths(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      MYSQL_BIND& bind = binds[i];
      std::memset(&bind, 0, sizeof bind);
      // The library only reads input buffers; its API is not const-correct.
      if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = const_cast<std::int64_t*>(number);
      } else if (const auto* text = std::get_if<std::string>(&params[i])) {
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = const_cast<char*>(text->data());
        bind.buffer_length = lengths[i] = text->size();
        bind.length = &lengths[i];
      } else {
        bind.buffer_type = MYSQL_TYPE_NULL;
      }
    }
    if (!binds.empty() && db_.mysql_stmt_bind_param(stmt_, binds.data()) != 0) Fail();
    if (db_.mysql_stmt_execute(stmt_) != 0) Fail();
  }

  std::uint64_t AffectedRows() { return db_.mysql_stmt_affected_rows(stmt_); }

  // Releases the fetched rows, so the statement can run again.
  void FreeResult() { db_.mysql_stmt_free_result(stmt_); }

  std::vector<Row> FetchAll() {
    std::vector<Row> rows;
    const unsigned columns = db_.mysql_stmt_field_count(stmt_);
    if (columns == 0) return rows;

    // The statement's own column descriptions, not a copy of them (which
    // would copy six texts per column at every execution).
    const MYSQL_FIELD* fields = db_.mariadb_stmt_fetch_fields(stmt_);
    if (fields == nullptr) Fail();
    auto names = std::make_shared<std::vector<std::string>>();
    names->reserve(columns);
    kinds_.resize(columns);
    for (unsigned i = 0; i < columns; ++i) {
      names->emplace_back(fields[i].name);
      kinds_[i] = ColumnKindOf(fields[i]);
    }
    if (db_.mysql_stmt_store_result(stmt_) != 0) Fail();

    // Every value is fetched as text, as the server writes it; dates and
    // times arrive as numbers and are written here the way the client
    // library would write them (its printf costs more than the rest of a
    // row). The buffers stay with the statement for its next execution.
    times_.resize(columns);
    buffers_.resize(columns);
    for (std::vector<char>& buffer : buffers_) {
      if (buffer.size() < kFirstBufferSize) buffer.resize(kFirstBufferSize);
    }
    lengths_.assign(columns, 0);
    nulls_.assign(columns, 0);
    truncated_.assign(columns, 0);
    binds_.resize(columns);
    BindResultBuffers();

    for (;;) {
      const int status = db_.mysql_stmt_fetch(stmt_);
      if (status == MYSQL_NO_DATA) break;
      if (status != 0 && status != MYSQL_DATA_TRUNCATED) Fail();
      // `lengths_` holds each value's full length, also when it did not fit.
      bool rebind = false;
      for (unsigned i = 0; i < columns; ++i) {
        if (nulls_[i] || kinds_[i].temporal || lengths_[i] <= buffers_[i].size()) continue;
        buffers_[i].resize(lengths_[i]);
        binds_[i].buffer = buffers_[i].data();
        binds_[i].buffer_length = buffers_[i].size();
        if (db_.mysql_stmt_fetch_column(stmt_, &binds_[i], i, 0) != 0) Fail();
        rebind = true;
      }
      Row row;
      row.names = names;
      row.values.reserve(columns);
      for (unsigned i = 0; i < columns; ++i) {
        if (nulls_[i]) {
          row.values.emplace_back(std::nullopt);
        } else if (kinds_[i].temporal) {
          row.values.emplace_back(TemporalText(times_[i], kinds_[i]));
        } else {
          row.values.emplace_back(std::string(buffers_[i].data(), lengths_[i]));
        }
      }
      rows.push_back(std::move(row));
      // The library keeps its own copy of the bindings: tell it about the
      // larger buffers for the rows to come.
      if (rebind) BindResultBuffers();
    }
    return rows;
  }

 private:
  [[noreturn]] void Fail() {
    throw MariaDBError(Failure::kStatement, db_.mysql_stmt_error(stmt_),
                       db_.mysql_stmt_errno(stmt_));
  }

  void BindResultBuffers() {
    for (std::size_t i = 0; i < binds_.size(); ++i) {
      MYSQL_BIND& bind = binds_[i];
      std::memset(&bind, 0, sizeof bind);
      if (kinds_[i].temporal) {
        bind.buffer_type = kinds_[i].type;
        bind.buffer = &times_[i];
        bind.buffer_length = sizeof times_[i];
      } else {
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = buffers_[i].data();
        bind.buffer_length = buffers_[i].size();
      }
      bind.length = &lengths_[i];
      bind.is_null = &nulls_[i];
      bind.error = &truncated_[i];
    }
    if (db_.mysql_stmt_bind_result(stmt_, binds_.data()) != 0) Fail();
  }

  const MariaDBLibrary& db_;
  MYSQL_STMT* stmt_;
  // The result bindings of the last execution, one per column.
  std::vector<ColumnKind> kinds_;
  std::vector<MYSQL_TIME> times_;
  std::vector<std::vector<char>> buffers_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_, truncated_;
  std::vector<MYSQL_BIND> binds_;
};

}  // namespace

struct Connection::Handle {
  explicit Handle(const MariaDBLibrary& library) : db(library), mysql(db.mysql_init(nullptr)) {}
  ~Handle() {
    // The statements belong to the connection: closed before it.
    statements.clear();
    if (mysql != nullptr) db.mysql_close(mysql);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // The prepared statement of `sql`, prepared on its first use.
  Statement& Prepared(std::string_view sql) {
    auto it = statements.find(sql);
    if (it == statements.end()) {
      it = statements.emplace(std::string(sql), std::make_unique<Statement>(db, mysql, sql)).first;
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
  MYSQL* mysql;
  // Kept for the life of the connection: preparing costs a round trip.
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
  MYSQL* mysql = handle_->mysql;
  if (mysql == nullptr) throw MariaDBError(Failure::kConnect, nullptr, 0);
  if (!settings.charset.empty() &&
      db.mysql_options(mysql, MYSQL_SET_CHARSET_NAME, settings.charset.c_str()) != 0) {
    throw MariaDBError(Failure::kConnect, nullptr, 0);
  }
  // A stopped server (or a network that drops packets) would otherwise hold
  // the request forever; a timed-out read or write fails with "Lost
  // connection" (2013) and the connection is unusable afterwards.
  const unsigned connect_timeout = settings.connect_timeout;
  const unsigned timeout = settings.timeout;
  if (db.mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout) != 0 ||
      db.mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout) != 0 ||
      db.mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout) != 0) {
    throw MariaDBError(Failure::kConnect, nullptr, 0);
  }
  // The session runs on the firm's wall-clock time, whatever the server's own
  // zone: sent with the login, so it costs no round trip of its own.
  session_zone_ = SessionTimeZone(std::time(nullptr));
  const std::string zone_command = "SET time_zone = '" + session_zone_ + "'";
  if (db.mysql_options(mysql, MYSQL_INIT_COMMAND, zone_command.c_str()) != 0) {
    throw MariaDBError(Failure::kConnect, nullptr, 0);
  }
  // No database at connect time: selecting it separately tells a refused
  // login apart from a missing database.
  if (db.mysql_real_connect(mysql, host.name.empty() ? nullptr : host.name.c_str(),
                            settings.user.c_str(), settings.password.c_str(), nullptr, host.port,
                            settings.socket.empty() ? nullptr : settings.socket.c_str(),
                            CLIENT_MULTI_RESULTS) == nullptr) {
    throw MariaDBError(Failure::kConnect, db.mysql_error(mysql), db.mysql_errno(mysql));
  }
  if (db.mysql_select_db(mysql, settings.name.c_str()) != 0) {
    throw MariaDBError(Failure::kSelectDatabase, db.mysql_error(mysql), db.mysql_errno(mysql));
  }
  // A Galera node that is joining or cut off from the others accepts
  // connections but refuses statements (1047) until it is synced.
  if (check_ready) {
    const std::vector<Row> ready = Select("SHOW STATUS LIKE 'wsrep_ready'", {});
    if (!ready.empty() && ready.front().TextOrEmpty("Value") != "ON") {
      throw MariaDBError(Failure::kConnect, nullptr, kErrorNotReady);
    }
  }
}

Connection::~Connection() = default;

std::vector<Row> Connection::Select(std::string_view sql, const std::vector<Param>& params) {
  return handle_->WithStatement(sql, [&](Statement& statement) {
    statement.Execute(params);
    std::vector<Row> rows = statement.FetchAll();
    statement.FreeResult();
    return rows;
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
  const int fd = static_cast<int>(handle_->db.mysql_get_socket(handle_->mysql));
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

Transaction::Transaction(Connection& connection, Isolation isolation) : connection_(connection) {
  // Applies to the next transaction only; the session's level stays.
  if (isolation == Isolation::kReadCommitted) {
    connection_.Execute("SET TRANSACTION ISOLATION LEVEL READ COMMITTED", {});
  }
  connection_.Execute("START TRANSACTION", {});
}

Transaction::~Transaction() {
  // Never throws: a rollback that fails (the connection is gone) leaves
  // nothing to undo, since the server rolls back a lost session itself.
  if (!done_) connection_.handle_->db.mysql_rollback(connection_.handle_->mysql);
}

void Transaction::Commit() {
  const auto& handle = *connection_.handle_;
  if (handle.db.mysql_commit(handle.mysql) != 0) {
    throw MariaDBError(Failure::kStatement, handle.db.mysql_error(handle.mysql),
                       handle.db.mysql_errno(handle.mysql));
  }
  done_ = true;
}

}  // namespace stempeluhr
