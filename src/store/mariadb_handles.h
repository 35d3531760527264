// Owners of the client library's two handles. A MYSQL* or MYSQL_STMT* is put
// into its owner in the expression that creates it, so that no failure after
// that (an option refused, a prepare that fails, a host passed over) can leak
// it: the owner closes the handle when it goes away. Not copyable; movable.
// Only the store uses them (mysql.h stays out of every other unit).
#pragma once

#include <memory>

#include "store/mariadb_library.h"

namespace stempeluhr {

struct CloseConnection {
  const MariaDBLibrary* db;
  void operator()(MYSQL* mysql) const { db->mysql_close(mysql); }
};

struct CloseStatement {
  const MariaDBLibrary* db;
  void operator()(MYSQL_STMT* stmt) const { db->mysql_stmt_close(stmt); }
};

// Null when mysql_init / mysql_stmt_init ran out of memory.
using ConnectionHandle = std::unique_ptr<MYSQL, CloseConnection>;
using StatementHandle = std::unique_ptr<MYSQL_STMT, CloseStatement>;

inline ConnectionHandle InitConnection(const MariaDBLibrary& db) {
  return ConnectionHandle(db.mysql_init(nullptr), CloseConnection{&db});
}

// A statement of `mysql`; it must be closed before `mysql` is.
inline StatementHandle InitStatement(const MariaDBLibrary& db, MYSQL* mysql) {
  return StatementHandle(db.mysql_stmt_init(mysql), CloseStatement{&db});
}

}  // namespace stempeluhr
