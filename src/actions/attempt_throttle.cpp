/*
 * Implements AttemptThrottle by reading, adding to and clearing attempt counts through
 * kCountAttempts, kRecordAttempt and kClearAttempts. Each count is keyed by a kind string, which
 * joins the attempt kind (login or reset) with the subject: the counted client address or an
 * account number. Pause checks turn a count into an optional message by comparing it with the
 * address or account threshold. The login path can instead take the counts from columns its user
 * row already carries. AccountPauseOf keeps the account count, so ClearAccount only skips its
 * write once an account check has run.
 */
#include "actions/attempt_throttle.h"

#include "security/client_address.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

// Four separate counters: login failures and reset requests of the same account or address never
// add to each other.
const char* AccountKind(AttemptKind kind) {
  return kind == AttemptKind::kLogin ? "login-account" : "reset-account";
}
const char* AddressKind(AttemptKind kind) {
  return kind == AttemptKind::kLogin ? "login-address" : "reset-address";
}

// No message when PauseSecondsLeft gives 0 for this count and threshold.
std::optional<std::string> PauseOf(const AttemptCount& count, int threshold) {
  const std::int64_t left = PauseSecondsLeft(count, threshold);
  if (left == 0) return std::nullopt;
  return PauseMessage(left);
}

// The count in `row`'s columns `attempts` and `since` (NULL: none).
AttemptCount CountIn(const Row& row, std::string_view attempts, std::string_view since) {
  // An empty attempts column (as for NULL) gives the default count; otherwise std::stoll parses
  // both columns and throws on text that is not a number.
  AttemptCount count;
  const std::string counted = row.TextOrEmpty(attempts);
  if (counted.empty()) return count;
  count.attempts = std::stoll(counted);
  count.seconds_since_last = std::stoll(row.TextOrEmpty(since));
  return count;
}

}  // namespace

AttemptThrottle::AttemptThrottle(const RequestContext& context, Connection& connection,
                                 AttemptKind kind)
    : connection_(connection),
      kind_(kind),
      address_(CountedClientAddress(context.request, context.settings.GetOr("trusted_proxies", ""))) {}


AttemptCount AttemptThrottle::Count(const char* kind, const std::string& subject) {
  // No row for the subject gives the default count.
  const std::vector<Row> rows = connection_.Select(kCountAttempts, {std::string(kind), subject});
  return rows.empty() ? AttemptCount{} : CountIn(rows.front(), "attempts", "since");
}

std::optional<std::string> AttemptThrottle::AddressPause() {
  return PauseOf(Count(AddressKind(kind_), address_), kAddressAttemptThreshold);
}

std::optional<std::string> AttemptThrottle::AccountPause(std::int64_t user) {
  return AccountPauseOf(Count(AccountKind(kind_), std::to_string(user)));
}

std::optional<std::string> AttemptThrottle::AccountPauseOf(const AttemptCount& count) {
  // Kept for ClearAccount, which stays at -1 until an account check has run and then still writes.
  account_attempts_ = count.attempts;
  return PauseOf(count, kAccountAttemptThreshold);
}

std::optional<std::string> AttemptThrottle::AddressPauseOf(const Row& user_for_login) {
  return PauseOf(CountIn(user_for_login, "addressAttempts", "addressSince"),
                 kAddressAttemptThreshold);
}

std::optional<std::string> AttemptThrottle::AccountPauseOf(const Row& user_for_login) {
  return AccountPauseOf(CountIn(user_for_login, "accountAttempts", "accountSince"));
}

// The address is counted on every call; the account only when the name was known.
void AttemptThrottle::Record(std::optional<std::int64_t> user) {
  RecordAddress();
  if (user) RecordAccount(*user);
}

void AttemptThrottle::RecordAddress() {
  connection_.Execute(kRecordAttempt, {std::string(AddressKind(kind_)), address_});
}

void AttemptThrottle::RecordAccount(std::int64_t user) {
  connection_.Execute(kRecordAttempt, {std::string(AccountKind(kind_)), std::to_string(user)});
}

void AttemptThrottle::ClearAccount(std::int64_t user) {
  // No counted attempts means nothing to delete, so the usual successful login costs no write.
  if (account_attempts_ == 0) return;
  connection_.Execute(kClearAttempts, {std::string(AccountKind(kind_)), std::to_string(user)});
}

}  // namespace stempeluhr
