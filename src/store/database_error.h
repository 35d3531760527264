// The error the store throws when the database server or its client library
// fails. Its message is what the user reads (unchanged from the plain
// AppError it refines); number() is the server's or the client library's
// error number, so callers can tell a deadlock from a lost connection without
// reading the text. The numbers callers act on are named below.
#pragma once

#include <source_location>
#include <string>

#include "shell/app_error.h"

namespace stempeluhr {

class DatabaseError : public AppError {
 public:
  DatabaseError(const std::string& message, unsigned number,
                std::source_location where = std::source_location::current())
      : AppError(message, where), number_(number) {}

  // 0 when the failure came with no number (e.g. a parameter count mismatch).
  unsigned number() const { return number_; }

 private:
  unsigned number_;
};

// Server: a lock wait ran out, or the transaction lost a deadlock or (in a
// Galera cluster) its certification; the transaction was rolled back and may
// simply be run again.
inline constexpr unsigned kErrorLockWaitTimeout = 1205;
inline constexpr unsigned kErrorDeadlock = 1213;
// Server: an insert met a row with the same unique key (two registrations
// of one new name at the same moment).
inline constexpr unsigned kErrorDuplicateEntry = 1062;
// Server: a Galera node that is not (yet) part of the primary component.
inline constexpr unsigned kErrorNotReady = 1047;
// Client library: no server at the address, or the connection went away
// (also a read or write that timed out).
inline constexpr unsigned kErrorCannotConnectSocket = 2002;
inline constexpr unsigned kErrorCannotConnectHost = 2003;
inline constexpr unsigned kErrorServerGone = 2006;
inline constexpr unsigned kErrorServerLost = 2013;
// Client library: a kept statement's result has other columns than when it
// was prepared (a table changed by a schema upgrade meanwhile).
inline constexpr unsigned kErrorNewStatementMetadata = 2057;

}  // namespace stempeluhr
