// The one place that turns a failure of the MariaDB server or its client
// library into the message the user reads after "Error: ", as a DatabaseError
// that also carries the error number (database_error.h). Private to the store.
#pragma once

#include <source_location>

#include "store/database_error.h"

namespace stempeluhr {

// What was being done when the failure came.
enum class DatabaseStep { kConnect, kSelectDatabase, kStatement };

// The messages, by step:
//   kConnect         "Server connect failed." (without the server's text)
//   kSelectDatabase  "failed to select database: <server text>"
//   kStatement       "Error executing query: <server text>"
// `server_text` may be null (no text). `where` is the failing call, which the
// error page shows as its trace.
DatabaseError MariaDBError(DatabaseStep step, const char* server_text, unsigned number,
                           std::source_location where = std::source_location::current());

}  // namespace stempeluhr
