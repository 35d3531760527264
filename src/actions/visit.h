// What the actions share about a visit: the signed session identifier from
// the "ID" parameter, checked against its age limit and its signature, and
// the one database connection of a request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/request.h"
#include "shell/settings.h"
#include "store/connection.h"

namespace stempeluhr {

// The identifier of the "ID" parameter, decoded. `age` is the identifier's
// age in minutes (46080 for none); `fresh` is false when it is older than the
// action's limit or its signature is missing or wrong: both get the same
// refusal, before any database access.
struct Visit {
  std::string identifier;  // as received (the last "ID")
  std::string state;       // state letter from the identifier
  std::string user;        // user number as decimal text
  std::int32_t age = 0;
  bool fresh = false;
};

// Decodes the identifier of `request` (a malformed one throws the integer
// error, which ends the request) and judges it against `max_age` minutes.
// With `require_signature` false the signature is not checked (an outside
// mail process that cannot sign activation links).
Visit ReadVisit(const Request& request, const Settings& settings, std::int32_t max_age,
                bool require_signature = true);

// The user number of a visit for a bound integer parameter.
std::int64_t UserNumber(const Visit& visit);

// The visit's user row, locked until the caller's transaction ends, when its
// stored state letter still equals the identifier's; nothing otherwise (no
// such user, or the state changed since the identifier was made).
std::optional<Row> LockUserOfVisit(Connection& connection, const Visit& visit);

// The refusal for an identifier whose user is gone or whose state changed:
// "<BR>Session abgelaufen: " and the client address, escaped.
std::string SessionExpiredMessage(const std::string& address);

}  // namespace stempeluhr
