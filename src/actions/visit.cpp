/*
 * Judges a visit's session identifier in two stages. JudgeVisit decodes it and checks signature,
 * purpose and age without I/O, and the row checks (StillValidFor, JudgeAccount, LockUserOfVisit,
 * UserOfVisit) compare it with the account as stored. AccountBinding ties each purpose to a value
 * in the row. IssueIdentifier signs new identifiers under that same binding, so a later change to
 * the value spends them. ReadVisit and ReadPostedVisit differ only in the source field and the
 * choice of signer.
 */
#include "actions/visit.h"

#include <algorithm>

#include "security/session_id.h"
#include "shell/app_error.h"
#include "shell/html_escape.h"
#include "store/statements.h"

namespace stempeluhr {

Visit JudgeVisit(const std::string& identifier, const SessionSigner* signer, std::time_t now,
                 std::int32_t max_age, std::initializer_list<IdentifierPurpose> purposes,
                 bool require_signature) {
  Visit visit;
  visit.identifier = identifier;
  // Decoding comes first and gives the age from the identifier's digits; that age stays only when
  // no valid signature is found.
  DecodedSessionID decoded = DecodeSessionID(visit.identifier, LocalClockAt(now));
  visit.state = std::move(decoded.state);
  visit.user = std::move(decoded.user);
  visit.age = decoded.age;
  // Without a required signature a key need not be configured; a signed
  // link is still judged by its exact issue time when one is.
  if (signer != nullptr) visit.stamp = signer->Check(visit.identifier);
  if (visit.stamp) {
    // A valid signature replaces the digit age with the real minutes since its issue time.
    visit.age = AgeMinutes(*visit.stamp, now);
    // Fresh needs all three: within max_age, not issued ahead of now, and a listed purpose. For
    // example, age 31 with max_age 30 is not fresh.
    visit.fresh = visit.age <= max_age && !IssuedAheadOf(*visit.stamp, now) &&
                  std::find(purposes.begin(), purposes.end(), visit.stamp->purpose) !=
                      purposes.end();
  } else {
    // Only an unsigned activation link gets here with `fresh` possible: the
    // minute-of-the-month age is all it carries.
    visit.fresh = !require_signature && visit.age <= max_age;
  }
  return visit;
}

Visit ReadVisit(const RequestContext& context, std::int32_t max_age,
                std::initializer_list<IdentifierPurpose> purposes, bool require_signature) {
  const SessionSigner* signer = nullptr;
  // A signer is used when a signature is required or a session_key is configured; otherwise
  // JudgeVisit gets null and judges the unsigned digits only.
  if (require_signature || !context.settings.GetOr("session_key", "").empty()) {
    signer = &context.secrets.session_signer();
  }
  return JudgeVisit(context.Params().ValueOrEmpty("ID"), signer, std::time(nullptr), max_age,
                    purposes, require_signature);
}

Visit ReadPostedVisit(const RequestContext& context, std::int32_t max_age,
                      std::initializer_list<IdentifierPurpose> purposes) {
  // A posted identifier always needs a valid signature, by the default require_signature.
  return JudgeVisit(context.Fields().ValueOrEmpty("ID"), &context.secrets.session_signer(),
                    std::time(nullptr), max_age, purposes);
}

std::int64_t UserNumber(const Visit& visit) { return StrToInt(visit.user); }

std::uint64_t SessionCounterOf(const Row& user) {
  const std::string text = user.TextOrEmpty("SessionCounter");
  // std::stoull throws on text that is not a number.
  return text.empty() ? 0 : std::stoull(text);
}

std::optional<std::uint64_t> AccountBinding(const Row& user, IdentifierPurpose purpose) {
  switch (purpose) {
    case IdentifierPurpose::kPasswordReset:
      // A reset link is bound to the password change count and the stored password, so a changed
      // password spends it.
      return PasswordResetBinding(user.TextOrEmpty("PasswordChanges"), user.TextOrEmpty("pwd"));
    case IdentifierPurpose::kMailConfirmation: {
      const std::string waiting = user.TextOrEmpty("NewMailAdress");
      // With no address waiting there is no binding, and IssueIdentifier then refuses to issue a
      // confirmation link.
      if (waiting.empty()) return std::nullopt;
      return MailConfirmationBinding(waiting);
    }
    case IdentifierPurpose::kClock:
    case IdentifierPurpose::kView:
    case IdentifierPurpose::kActivation:
    case IdentifierPurpose::kTerminalStep:  // bound to its terminal too (terminal.cpp)
      break;
  }
  // Every other purpose is bound to the session counter.
  return SessionCounterOf(user);
}

bool StillValidFor(const Row& user, const Visit& visit) {
  // An unsigned identifier is judged by the state letter alone.
  if (!visit.stamp) return user.TextOrEmpty("LastIn") == visit.state;
  const IdentifierPurpose purpose = visit.stamp->purpose;
  const bool mailed_link = purpose == IdentifierPurpose::kPasswordReset ||
                           purpose == IdentifierPurpose::kMailConfirmation;
  // Mailed links skip the state letter, so clock events leave them valid.
  if (!mailed_link && user.TextOrEmpty("LastIn") != visit.state) return false;
  // A missing binding compares unequal to the stamp's value, so the identifier counts as spent.
  return AccountBinding(user, purpose) == visit.stamp->binding;
}

bool IsDeactivated(const Row& user) { return user.Text("DeactivatedAt").has_value(); }

AccountCheck JudgeAccount(const Row& user, const Visit& visit) {
  if (IsDeactivated(user)) {
    // A signed identifier of a deactivated account is told so. An unsigned one is told so only
    // while its state letter still matches; otherwise it is spent.
    return visit.stamp || StillValidFor(user, visit) ? AccountCheck::kDeactivated
                                                     : AccountCheck::kSpent;
  }
  return StillValidFor(user, visit) ? AccountCheck::kValid : AccountCheck::kSpent;
}

namespace {

VisitAccount CheckedAccount(std::vector<Row> rows, const Visit& visit) {
  VisitAccount account;
  // No such user gives no row and no deactivation.
  if (rows.empty()) return account;
  switch (JudgeAccount(rows.front(), visit)) {
    case AccountCheck::kValid:
      account.row = std::move(rows.front());
      break;
    case AccountCheck::kDeactivated:
      account.deactivated = true;
      break;
    case AccountCheck::kSpent:
      break;
  }
  return account;
}

}  // namespace

VisitAccount LockUserOfVisit(Connection& connection, const Visit& visit) {
  return CheckedAccount(connection.Select(kSelectUserByIdForUpdate, {UserNumber(visit)}), visit);
}

VisitAccount UserOfVisit(Connection& connection, const Visit& visit) {
  return CheckedAccount(connection.Select(kSelectUserById, {UserNumber(visit)}), visit);
}

std::string IssueIdentifier(const RequestContext& context, const Row& user,
                            IdentifierPurpose purpose, std::time_t now) {
  const std::optional<std::uint64_t> binding = AccountBinding(user, purpose);
  // Thrown when the purpose has no binding, as for a confirmation link with no address waiting.
  if (!binding) throw AppError("The account has nothing to bind this identifier to");
  return context.secrets.session_signer().Sign(
      CodeSessionID(user.TextOrEmpty("LastIn"), user.TextOrEmpty("iduser"), LocalClockAt(now)),
      {now, purpose, *binding});
}

std::string SessionExpiredMessage(const std::string& address) {
  return "<BR>Session abgelaufen: " + HtmlEscape(address);
}

Answer DeactivatedPage(const RequestContext& context) {
  return context.Page("dialog.html", {kAccountDeactivated});
}

Answer ExpiredPage(const RequestContext& context, const std::string& message) {
  return context.Page("expired.html", {message});
}

}  // namespace stempeluhr
