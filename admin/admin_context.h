// What every command of stempeluhr-admin works with: the settings, the
// database connection, the output for the operator, the operating-system user
// recorded with each change, and the present instant. A command that cannot
// do what it was asked throws Refusal before it changes anything.
#pragma once

#include <ctime>
#include <ostream>
#include <stdexcept>
#include <string>

namespace stempeluhr {
class Connection;
class Settings;
}  // namespace stempeluhr

namespace stempeluhr::admin {

struct AdminContext {
  const Settings& settings;
  Connection& connection;
  std::ostream& out;  // listings, exports, what a change does
  std::ostream& err;  // warnings
  std::string os_user;
  std::time_t now;
};

// A command that was understood but cannot be done (no such account, a time
// before the period's start, ...): exit status 1, nothing changed.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace stempeluhr::admin
