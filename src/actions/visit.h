// What the actions share about a visit: the signed session identifier from
// the "ID" parameter, checked against its signature, its purpose and its age
// limit before any database access, and the look-up that tells whether the
// account has changed since the identifier was issued (a clock event, a
// logout, a password change: the identifier is spent).
#pragma once

#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "actions/request_context.h"
#include "security/session_signature.h"
#include "store/connection.h"

namespace stempeluhr {

// The identifier of the "ID" parameter, decoded and judged. `fresh` is false
// when the signature is missing or wrong, when it was issued for another
// purpose, when the identifier is older than the action's limit, or when its
// issue time lies ahead of now (beyond the clock skew): all get the same
// refusal, before any database access.
struct Visit {
  std::string identifier;  // as received (the last "ID")
  std::string state;       // state letter from the identifier
  std::string user;        // user number as decimal text
  // Real elapsed minutes since issue (a begun minute counts) for a correctly
  // signed identifier; otherwise the minute-of-the-month age of its 14 digits
  // (46080 for none).
  std::int32_t age = 0;
  // What the signature vouches for; none when the signature was not required
  // and not valid.
  std::optional<IdentifierStamp> stamp;
  bool fresh = false;
};

// The whole judgement of an identifier at `now`, without I/O: decoding (a
// malformed one throws the integer error, which ends the request), the
// signature under `signer`, the purpose (one of `purposes`) and the age
// limit. With `require_signature` false an identifier without a valid
// signature is judged by the age of its 14 digits alone (an outside mail
// process that cannot sign activation links), and `signer` may be null (no
// session_key configured).
Visit JudgeVisit(const std::string& identifier, const SessionSigner* signer, std::time_t now,
                 std::int32_t max_age, std::initializer_list<IdentifierPurpose> purposes,
                 bool require_signature = true);

// JudgeVisit() of the request's "ID" with the session_key setting and the
// current time.
Visit ReadVisit(const RequestContext& context, std::int32_t max_age,
                std::initializer_list<IdentifierPurpose> purposes, bool require_signature = true);

// The same for the "ID" field of a posted form.
Visit ReadPostedVisit(const RequestContext& context, std::int32_t max_age,
                      std::initializer_list<IdentifierPurpose> purposes);

// The user number of a visit for a bound integer parameter.
std::int64_t UserNumber(const Visit& visit);

// What a signed identifier of `purpose` is bound to in the account's row:
// the session counter for the pages of a visit and the activation link, the
// stored password form for a reset link, the address waiting for
// confirmation for a confirmation link (none while no address waits).
std::optional<std::uint64_t> AccountBinding(const Row& user, IdentifierPurpose purpose);

// True when the account is still as the identifier saw it: its binding is
// unchanged, and for the pages of a visit and the activation link the
// stored state letter equals the identifier's. (A mailed reset or
// confirmation link stays valid through clock events.) An unsigned
// activation link is judged by the state letter alone.
bool StillValidFor(const Row& user, const Visit& visit);

// True when the operator has deactivated the account (`DeactivatedAt` set).
bool IsDeactivated(const Row& user);

// What the row checks make of an identifier's account.
enum class AccountCheck {
  kValid,        // StillValidFor() holds and the account is active
  kSpent,        // the identifier no longer holds (or there is no such user)
  kDeactivated,  // the account is deactivated
};

// The judgement of `user` (the identifier's account, as read) for `visit`.
// Deactivation spent every identifier of the account (its session counter
// went up), yet a signed identifier was issued to this very account: its
// holder is told that the account is closed rather than that the session
// ran out. An unsigned activation link says so only while its state letter
// still matches, as it is judged otherwise.
AccountCheck JudgeAccount(const Row& user, const Visit& visit);

// The account of a visit as the row checks found it: its row when the
// identifier still holds and the account is active, or none, and then
// whether a deactivation is the reason.
struct VisitAccount {
  std::optional<Row> row;
  bool deactivated = false;

  explicit operator bool() const { return row.has_value(); }
  const Row& operator*() const { return *row; }
  const Row* operator->() const { return &*row; }
};

// The visit's user row, judged by JudgeAccount(). The first form locks the
// row until the caller's transaction ends, for an action that changes it.
VisitAccount LockUserOfVisit(Connection& connection, const Visit& visit);
VisitAccount UserOfVisit(Connection& connection, const Visit& visit);

// The account's session counter as read (0 for a row without one).
std::uint64_t SessionCounterOf(const Row& user);

// A signed identifier for `purpose` issued now to `user` (its row as read),
// under the row's current binding.
std::string IssueIdentifier(const RequestContext& context, const Row& user,
                            IdentifierPurpose purpose, std::time_t now);

// The refusal for an identifier whose user is gone or whose state changed:
// "<BR>Session abgelaufen: " and the client address, escaped.
std::string SessionExpiredMessage(const std::string& address);

// The answer to anything a deactivated account tries: its login (on
// redo.html), and every identifier it still holds (DeactivatedPage()).
inline constexpr char kAccountDeactivated[] =
    "Konto gesperrt. Bitte wenden Sie sich an die Verwaltung.";

// kAccountDeactivated on dialog.html: not on expired.html, whose own text
// would tell the person to log in again.
Answer DeactivatedPage(const RequestContext& context);

// The page for a refused identifier: the described text in a template of its
// own that says the login has expired, with a link to log in again.
Answer ExpiredPage(const RequestContext& context, const std::string& message);

}  // namespace stempeluhr
