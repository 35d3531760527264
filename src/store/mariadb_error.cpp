/*
 * Picks the user-facing message for a failed database step and wraps it with the error number.
 */
#include "store/mariadb_error.h"

#include <string>

namespace stempeluhr {

DatabaseError MariaDBError(DatabaseStep step, const char* server_text, unsigned number,
                           std::source_location where) {
  // A null server text becomes empty, so the message then ends after the colon.
  const std::string text = server_text != nullptr ? server_text : "";
  switch (step) {
    case DatabaseStep::kConnect:
      return DatabaseError("Server connect failed.", number, where);
    case DatabaseStep::kSelectDatabase:
      return DatabaseError("failed to select database: " + text, number, where);
    case DatabaseStep::kStatement:
      break;
  }
  return DatabaseError("Error executing query: " + text, number, where);
}

}  // namespace stempeluhr
