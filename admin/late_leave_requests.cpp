/*
 * Lists pending late-leave requests and decides them. Each decision locks its request row and
 * checks it is still pending. It then writes the new state with who decided and why, and records a
 * correction. All of this happens in one transaction that ApproveRequest or RejectRequest commits
 * after every step succeeded.
 */
#include "late_leave_requests.h"

#include <vector>

#include "corrections.h"
#include "operator_text.h"
#include "period_corrections.h"
#include "store/connection.h"
#include "store/transaction.h"

namespace stempeluhr::admin {
namespace {

// LEFT JOIN keeps a request whose account row is gone; ListRequests shows it as "(no account N)".
// Oldest request first, the ID breaking ties.
constexpr char kSelectPending[] =
    "SELECT r.`idrequest`, r.`idzeiten`, r.`iduser`, r.`periodIn`, r.`requestedOut`, "
    "r.`requestedAt`, u.`Name` FROM `period_requests` r "
    "LEFT JOIN `user` u ON u.`iduser` = r.`iduser` WHERE r.`state` = 'pending' "
    "ORDER BY r.`requestedAt`, r.`idrequest`";
constexpr char kSelectRequestForUpdate[] =
    "SELECT `idrequest`, `idzeiten`, `state`, `requestedOut` FROM `period_requests` "
    "WHERE `idrequest` = ? FOR UPDATE";
// The `state` = 'pending' condition repeats the check PendingRequest made under its row lock.
constexpr char kDecide[] =
    "UPDATE `period_requests` SET `state` = ?, `decidedAt` = now(), `decidedBy` = ?, "
    "`reason` = ? WHERE `idrequest` = ? AND `state` = 'pending'";

// The request, locked, while it waits for a decision.
Row PendingRequest(Connection& connection, std::int64_t request) {
  // FOR UPDATE holds the row until the caller's transaction ends, so two operators deciding one
  // request are taken in turn and the second is refused as already decided.
  auto rows = connection.Select(kSelectRequestForUpdate, {request});
  if (rows.empty()) throw Refusal("there is no request " + std::to_string(request));
  const std::string state = rows.front().TextOrEmpty("state");
  if (state != "pending") {
    throw Refusal("request " + std::to_string(request) + " is " + EscapedText(state) +
                  " already");
  }
  return std::move(rows.front());
}

void Decide(AdminContext& context, std::int64_t request, const std::string& state,
            const std::string& reason) {
  // An empty reason is stored as NULL, a longer one cut at 255 bytes.
  context.connection.Execute(
      kDecide, {state, context.os_user,
                reason.empty() ? Param(std::monostate{}) : Param(reason.substr(0, 255)), request});
  // The correction keeps at most 200 bytes of the reason: rejecting with reason "late" records
  // "pending" changed to "rejected: late".
  RecordCorrection(context.connection, context.os_user,
                   {state == "approved" ? "approve" : "reject", "period_requests", request,
                    "pending", state + (reason.empty() ? "" : ": " + reason.substr(0, 200))});
}

}  // namespace

void ListRequests(AdminContext& context) {
  std::vector<std::vector<std::string>> table = {
      {"REQUEST", "ACCOUNT", "PERIOD", "KOMMEN", "GEHEN ENTERED", "ENTERED AT"}};
  for (const Row& row : context.connection.Select(kSelectPending, {})) {
    const auto name = row.Text("Name");
    table.push_back({row.TextOrEmpty("idrequest"),
                     name ? EscapedText(*name) : "(no account " + row.TextOrEmpty("iduser") + ")",
                     "zeiten " + row.TextOrEmpty("idzeiten"), IsoMinuteOr(row.Time("periodIn"), "-"),
                     IsoMinuteOr(row.Time("requestedOut"), "-"),
                     IsoMinuteOr(row.Time("requestedAt"), "-")});
  }
  // Only the heading row means no request was pending.
  if (table.size() == 1) {
    context.out << "No pending requests.\n";
    return;
  }
  context.out << TextTable(table);
}

void ApproveRequest(AdminContext& context, std::int64_t request) {
  Transaction transaction(context.connection);
  const Row row = PendingRequest(context.connection, request);
  Decide(context, request, "approved", "");
  context.out << "Request " << request << " approved: zeiten " << row.TextOrEmpty("idzeiten")
              << " ends at " << IsoMinuteOr(row.Time("requestedOut"), "-") << ".\n";
  transaction.Commit();
}

void RejectRequest(AdminContext& context, std::int64_t request, const DateTime& out,
                   const std::string& reason) {
  Transaction transaction(context.connection);
  const Row row = PendingRequest(context.connection, request);
  // Only the end is given, the start as nullopt; the period changes before the decision, and the
  // single Commit comes after both.
  ChangePeriodTimes(context, std::stoll(row.TextOrEmpty("idzeiten")), std::nullopt, out);
  Decide(context, request, "rejected", reason);
  context.out << "Request " << request << " rejected.\n";
  transaction.Commit();
}

}  // namespace stempeluhr::admin
