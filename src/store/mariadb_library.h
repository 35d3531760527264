// The MariaDB client library (Connector/C), loaded with dlopen on the first
// connection rather than linked: loading it pulls in OpenSSL, which would cost
// every request, also the many that never touch the database. The table is
// filled once per process and stays valid until the process ends. Only the
// store uses it; nothing else in the program calls mysql_* functions.
#pragma once

#include <mysql.h>

namespace stempeluhr {

// Every client function the store calls, in one list.
#define STEMPELUHR_MARIADB_FUNCTIONS(X) \
  X(mysql_init)                         \
  X(mysql_options)                      \
  X(mysql_real_connect)                 \
  X(mysql_select_db)                    \
  X(mysql_error)                        \
  X(mysql_errno)                        \
  X(mysql_commit)                       \
  X(mysql_rollback)                     \
  X(mysql_close)                        \
  X(mysql_stmt_init)                    \
  X(mysql_stmt_prepare)                 \
  X(mysql_stmt_param_count)             \
  X(mysql_stmt_bind_param)              \
  X(mysql_stmt_execute)                 \
  X(mysql_stmt_field_count)             \
  X(mariadb_stmt_fetch_fields)          \
  X(mysql_stmt_store_result)            \
  X(mysql_stmt_bind_result)             \
  X(mysql_stmt_fetch)                   \
  X(mysql_stmt_fetch_column)            \
  X(mysql_stmt_affected_rows)           \
  X(mysql_stmt_error)                   \
  X(mysql_stmt_errno)                   \
  X(mysql_stmt_free_result)             \
  X(mysql_get_socket)                   \
  X(mysql_stmt_close)

struct MariaDBLibrary {
#define STEMPELUHR_MARIADB_POINTER(name) decltype(&::name) name = nullptr;
  STEMPELUHR_MARIADB_FUNCTIONS(STEMPELUHR_MARIADB_POINTER)
#undef STEMPELUHR_MARIADB_POINTER
};

inline constexpr char kMariaDBLibraryFile[] = "libmariadb.so.3";

// Loads the library and resolves the table on the first call; later calls
// return the same table. Throws AppError when the library or one of its
// functions cannot be found (a later call tries again).
const MariaDBLibrary& MariaDB();

}  // namespace stempeluhr
