#include "actions/visit.h"

#include "security/session_id.h"
#include "shell/html_escape.h"
#include "store/statements.h"

namespace stempeluhr {

Visit JudgeVisit(const std::string& identifier, const SessionSigner* signer, std::time_t now,
                 std::int32_t max_age, bool require_signature) {
  Visit visit;
  visit.identifier = identifier;
  DecodedSessionID decoded = DecodeSessionID(visit.identifier, LocalClockAt(now));
  visit.state = std::move(decoded.state);
  visit.user = std::move(decoded.user);
  visit.age = decoded.age;
  // Without a required signature a key need not be configured; a signed
  // link is still judged by its exact issue time when one is.
  std::optional<IdentifierStamp> stamp;
  if (signer != nullptr) stamp = signer->Check(visit.identifier);
  if (stamp) {
    visit.age = AgeMinutes(*stamp, now);
    visit.last_time = stamp->last_time;
    visit.fresh = visit.age <= max_age && !IssuedAheadOf(*stamp, now);
  } else {
    // Only an unsigned activation link gets here with `fresh` possible: the
    // minute-of-the-month age is all it carries.
    visit.fresh = !require_signature && visit.age <= max_age;
  }
  return visit;
}

Visit ReadVisit(const RequestContext& context, std::int32_t max_age, bool require_signature) {
  const SessionSigner* signer = nullptr;
  if (require_signature || !context.settings.GetOr("session_key", "").empty()) {
    signer = &context.secrets.session_signer();
  }
  return JudgeVisit(context.Params().ValueOrEmpty("ID"), signer, std::time(nullptr), max_age,
                    require_signature);
}

std::int64_t UserNumber(const Visit& visit) { return StrToInt(visit.user); }

std::optional<Row> LockUserOfVisit(Connection& connection, const Visit& visit) {
  std::vector<Row> rows = connection.Select(kSelectUserByIdForUpdate, {UserNumber(visit)});
  if (rows.empty() || rows.front().TextOrEmpty("LastIn") != visit.state) return std::nullopt;
  if (visit.last_time && DateTimeDigits(rows.front().Time("LastTime")) != *visit.last_time) {
    return std::nullopt;
  }
  return std::move(rows.front());
}

std::string SessionExpiredMessage(const std::string& address) {
  return "<BR>Session abgelaufen: " + HtmlEscape(address);
}

}  // namespace stempeluhr
