#include "actions/attempt_throttle.h"

#include "security/client_address.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

const char* AccountKind(AttemptKind kind) {
  return kind == AttemptKind::kLogin ? "login-account" : "reset-account";
}
const char* AddressKind(AttemptKind kind) {
  return kind == AttemptKind::kLogin ? "login-address" : "reset-address";
}

std::optional<std::string> PauseOf(const AttemptCount& count, int threshold) {
  const std::int64_t left = PauseSecondsLeft(count, threshold);
  if (left == 0) return std::nullopt;
  return PauseMessage(left);
}

}  // namespace

AttemptThrottle::AttemptThrottle(const RequestContext& context, Connection& connection,
                                 AttemptKind kind)
    : connection_(connection),
      kind_(kind),
      address_(CountedClientAddress(context.request, context.settings.GetOr("trusted_proxies", ""))) {}


AttemptCount AttemptThrottle::Count(const char* kind, const std::string& subject) {
  const std::vector<Row> rows = connection_.Select(kCountAttempts, {std::string(kind), subject});
  AttemptCount count;
  if (!rows.empty()) {
    count.attempts = std::stoll(rows.front().TextOrEmpty("attempts"));
    const std::string since = rows.front().TextOrEmpty("since");
    if (!since.empty()) count.seconds_since_last = std::stoll(since);
  }
  return count;
}

std::optional<std::string> AttemptThrottle::AddressPause() {
  return PauseOf(Count(AddressKind(kind_), address_), kAddressAttemptThreshold);
}

std::optional<std::string> AttemptThrottle::AccountPause(std::int64_t user) {
  const AttemptCount count = Count(AccountKind(kind_), std::to_string(user));
  account_attempts_ = count.attempts;
  return PauseOf(count, kAccountAttemptThreshold);
}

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
  if (account_attempts_ == 0) return;
  connection_.Execute(kClearAttempts, {std::string(AccountKind(kind_)), std::to_string(user)});
}

}  // namespace stempeluhr
