// What the actions share about a visit: the signed session identifier from
// the "ID" parameter, checked against its signature and its age limit before
// any database access, and the locked look-up that tells whether the event
// the identifier was issued for has already happened.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "actions/request_context.h"
#include "security/session_signature.h"
#include "store/connection.h"

namespace stempeluhr {

// The identifier of the "ID" parameter, decoded and judged. `fresh` is false
// when the signature is missing or wrong, when the identifier is older than
// the action's limit, or when its issue time lies ahead of now (beyond the
// clock skew): all get the same refusal, before any database access.
struct Visit {
  std::string identifier;  // as received (the last "ID")
  std::string state;       // state letter from the identifier
  std::string user;        // user number as decimal text
  // Real elapsed minutes since issue (a begun minute counts) for a correctly
  // signed identifier; otherwise the minute-of-the-month age of its 14 digits
  // (46080 for none).
  std::int32_t age = 0;
  // The user row's LastTime at issue ("YYYYMMDDhhmmss"), from the signature;
  // none when the signature was not required and not valid.
  std::optional<std::string> last_time;
  bool fresh = false;
};

// The whole judgement of an identifier at `now`, without I/O: decoding (a
// malformed one throws the integer error, which ends the request), the
// signature under `signer` and the age limit. With `require_signature`
// false an identifier without a valid signature is judged by the age of its
// 14 digits alone (an outside mail process that cannot sign activation
// links), and `signer` may be null (no session_key configured).
Visit JudgeVisit(const std::string& identifier, const SessionSigner* signer, std::time_t now,
                 std::int32_t max_age, bool require_signature = true);

// JudgeVisit() of the request's "ID" with the session_key setting and the
// current time.
Visit ReadVisit(const RequestContext& context, std::int32_t max_age, bool require_signature = true);

// The user number of a visit for a bound integer parameter.
std::int64_t UserNumber(const Visit& visit);

// The visit's user row, locked until the caller's transaction ends, when its
// stored state letter still equals the identifier's and its LastTime is still
// the one signed into the identifier; nothing otherwise (no such user, or the
// clock event or activation the identifier was issued for has happened since:
// the identifier is spent).
std::optional<Row> LockUserOfVisit(Connection& connection, const Visit& visit);

// The refusal for an identifier whose user is gone or whose state changed:
// "<BR>Session abgelaufen: " and the client address, escaped.
std::string SessionExpiredMessage(const std::string& address);

}  // namespace stempeluhr
