// One prepared statement of a connection: binds the parameters, runs it, and
// fetches the result rows with every value as the server's text (dates and
// times written here as the client library would write them). The fetch
// buffers stay with the statement for its next execution. Every failure
// throws DatabaseError "Error executing query: <server text>". Private to the
// store (Connection keeps them); the connection must outlive the statement.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>
#include <vector>

#include "store/mariadb_handles.h"
#include "store/mariadb_library.h"
#include "store/param.h"
#include "store/row.h"

namespace stempeluhr {

class Statement {
 public:
  // Prepares `sql` on `mysql`. A failed prepare leaves nothing open.
  Statement(const MariaDBLibrary& db, MYSQL* mysql, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Runs the statement with `params` bound to its "?" in order; their count
  // must match.
  void Execute(const std::vector<Param>& params);

  // The rows of the last execution (none for a statement without a result).
  std::vector<Row> FetchAll();

  // The rows of the last execution one at a time, as the server sends them,
  // without holding the whole result: for results that grow with the data
  // (a month of everyone's periods). Until it returns, no other statement
  // may run on the connection.
  void FetchEach(const std::function<void(const Row&)>& each);

  // The rows the last execution changed.
  std::uint64_t AffectedRows();

  // Releases the fetched rows, so the statement can run again.
  void FreeResult();

  // How a result column is fetched: dates and date-times as MYSQL_TIME, the
  // rest as text.
  struct ColumnKind {
    enum_field_types type = MYSQL_TYPE_STRING;
    unsigned decimals = 0;
    bool temporal = false;
  };

 private:
  // Throws the statement's last failure; `where` is the call that failed.
  [[noreturn]] void Fail(std::source_location where = std::source_location::current());
  void BindResultBuffers();
  // The fetch of FetchAll and FetchEach; `store` reads the whole result into
  // the client library first.
  void Fetch(bool store, const std::function<void(Row&&)>& each);

  const MariaDBLibrary& db_;
  StatementHandle stmt_;
  // The result bindings of the last execution, one per column.
  std::vector<ColumnKind> kinds_;
  std::vector<MYSQL_TIME> times_;
  std::vector<std::vector<char>> buffers_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_, truncated_;
  std::vector<MYSQL_BIND> binds_;
};

}  // namespace stempeluhr
