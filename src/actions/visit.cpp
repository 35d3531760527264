#include "actions/visit.h"

#include "security/html_escape.h"
#include "security/session_id.h"
#include "security/session_signature.h"
#include "store/statements.h"

namespace stempeluhr {

Visit ReadVisit(const Request& request, const Settings& settings, std::int32_t max_age,
                bool require_signature) {
  Visit visit;
  visit.identifier = request.params.ValueOrEmpty("ID");
  visit.age = DecodeSessionID(visit.identifier, visit.state, visit.user, LocalClock());
  visit.fresh =
      visit.age <= max_age &&
      (!require_signature || CheckSessionSignature(visit.identifier, settings.Get("session_key")));
  return visit;
}

std::int64_t UserNumber(const Visit& visit) { return StrToInt(visit.user); }

std::optional<Row> LockUserOfVisit(Connection& connection, const Visit& visit) {
  std::vector<Row> rows = connection.Select(kSelectUserByIdForUpdate, {UserNumber(visit)});
  if (rows.empty() || rows.front().TextOrEmpty("LastIn") != visit.state) return std::nullopt;
  return std::move(rows.front());
}

std::string SessionExpiredMessage(const std::string& address) {
  return "<BR>Session abgelaufen: " + HtmlEscape(address);
}

}  // namespace stempeluhr
