// The record of every change the operator's tool makes: one row of table
// `corrections` per changed row (for `unlock`, one for all the attempts it
// removed), written in the same transaction as the change itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/connection.h"

namespace stempeluhr::admin {

struct Correction {
  std::string command;   // "add", "close", "activate", "deactivate", "set-password", ...
  std::string table;     // "user", "zeiten", "jobs" or "throttle_attempts"
  std::int64_t row = 0;  // the changed row; unlock: the user number, 0 for an address
  std::optional<std::string> old_value;
  std::optional<std::string> new_value;
};

// Inserts the row; changedAt is the database's now() (the firm's time).
void RecordCorrection(Connection& connection, const std::string& os_user,
                      const Correction& correction);

// The login name of the process's real user; under sudo "root (sudo by alice)".
std::string OperatingSystemUser();

}  // namespace stempeluhr::admin
