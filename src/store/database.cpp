#include "store/database.h"

namespace stempeluhr {

Connection& Database::Connect() {
  if (!connection_) {
    connection_ = std::make_unique<Connection>(DBSet(settings_));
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
