/*
 * Keeps at most one Connection, built from the db_* settings on the first KeptConnection and
 * reused after; Discard and DropIfClosed release it for reopening.
 */
#include "store/database.h"

#include "store/db_settings.h"

namespace stempeluhr {

Connection& Database::KeptConnection() {
  if (!connection_) {
    connection_ = std::make_unique<Connection>(ReadDatabaseSettings(settings_));
  } else {
    connection_->FollowTimeZone();
  }
  return *connection_;
}

void Database::Discard() { connection_.reset(); }

void Database::DropIfClosed() {
  if (connection_ && connection_->ClosedByServer()) connection_.reset();
}

}  // namespace stempeluhr
