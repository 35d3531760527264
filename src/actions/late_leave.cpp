/*
 * Handles a Gehen that was not booked in time. ClockOutLooksForgotten decides when the forgotten
 * page replaces the plain button. ParseLeaveTime and LeaveTimeRefusal check a typed end time.
 * CloseForgottenPeriod closes every open period at that time and records each for the office
 * inside the caller's transaction. EnterLeaveTime runs this in a retried transaction with the
 * account row locked. It answers with a confirmation, an expired or deactivated page, or the
 * forgotten page again with the reason.
 */
#include "actions/late_leave.h"

#include <cstdio>
#include <vector>

#include "actions/visit.h"
#include "hours/calendar_month.h"
#include "hours/time_text.h"
#include "security/client_address.h"
#include "security/input_limits.h"
#include "security/screening.h"
#include "security/session_id.h"
#include "shell/ascii.h"
#include "shell/html_escape.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/local_time.h"
#include "store/statements.h"
#include "store/transaction.h"
#include "store/transaction_retry.h"

namespace stempeluhr {
namespace {

// The page offers a form to fill in: more time than the clock button's 2
// minutes, but the identifier is spent by the booking all the same.
constexpr std::int32_t kLeaveMaxAge = 5;
// 12 hours in seconds: 43200.
constexpr std::int64_t kForgottenAfterSeconds = 12 * 3600;

// "2026-12-16T17:05", as a datetime-local field takes its bounds.
std::string FieldValue(const DateTime& value) {
  // "YYYY-MM-DDTHH:MM" is 16 characters plus the terminator, within 20 for four-digit years.
  char text[20];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", value.year, value.month, value.day,
                value.hour, value.minute);
  return text;
}

std::string MessageHtml(const std::string& text) {
  return "<p class=\"message\" role=\"alert\">" + HtmlEscape(text) + "</p>";
}

}  // namespace

bool ClockOutLooksForgotten(const DateTime& since, std::time_t now) {
  // Either test suffices: a start at 23:00 yesterday counts as forgotten at 00:30, and a start at
  // 06:00 counts as forgotten from just after 18:00 the same day.
  return !SameDay(since, LocalDateTime(now)) || now - LocalTimeOf(since) > kForgottenAfterSeconds;
}

std::string WeekdayDateTime(const DateTime& value) {
  char text[32];
  std::snprintf(text, sizeof text, "%s, %02d.%02d. %02d:%02d",
                WeekdayAbbreviation(Weekday(value)), value.day, value.month, value.hour,
                value.minute);
  return text;
}

std::optional<DateTime> ParseLeaveTime(std::string_view text) {
  DateTime value;
  // Fixed positions in "2026-12-16T17:05": digits at 0-3, 5-6, 8-9, 11-12 and 14-15, a 'T' or
  // space at 10, and a 19-character text adds ":SS" at 16.
  if ((text.size() != 16 && text.size() != 19) || !ReadDigits(text, 0, 4, value.year) ||
      text[4] != '-' || !ReadDigits(text, 5, 2, value.month) || text[7] != '-' ||
      !ReadDigits(text, 8, 2, value.day) || (text[10] != 'T' && text[10] != ' ') ||
      !ReadDigits(text, 11, 2, value.hour) || text[13] != ':' ||
      !ReadDigits(text, 14, 2, value.minute)) {
    return std::nullopt;
  }
  if (text.size() == 19 && (text[16] != ':' || !ReadDigits(text, 17, 2, value.second))) {
    return std::nullopt;
  }
  // Seconds are checked for form only and then dropped, so the end time is to the minute.
  value.second = 0;
  // A date the calendar lacks (31.11.) would count as the next day's.
  if (value.year < 1000 || value.month < 1 || value.month > 12 || value.day < 1 ||
      value.day > DaysInMonth({value.year, value.month}) || value.hour > 23 || value.minute > 59) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> LeaveTimeRefusal(const DateTime& in, const DateTime& at,
                                            std::time_t now) {
  // Round trip: a wall time inside the hour skipped by the change to summer time converts to an
  // instant whose local reading differs from `at`.
  const std::time_t when = LocalTimeOf(at);
  if (LocalDateTime(when) != at) {
    return "Diese Uhrzeit gab es an dem Tag nicht: die Uhr wurde auf Sommerzeit vorgestellt.";
  }
  // Compared as instants, so an end on the start day before the start time is refused.
  if (when < LocalTimeOf(in)) {
    return "Die Zeit liegt vor Ihrem Kommen (" + WeekdayDateTime(in) + ").";
  }
  if (when > now) return "Die Zeit liegt in der Zukunft.";
  // Only the start day or today: a period begun Monday can be closed on Monday or, on Wednesday,
  // on Wednesday, but not on Tuesday.
  if (!SameDay(at, in) && !SameDay(at, LocalDateTime(now))) {
    return "Bitte wählen Sie den Tag des Kommens oder heute.";
  }
  return std::nullopt;
}

std::optional<std::string> CloseForgottenPeriod(Connection& connection, std::int64_t user,
                                                const DateTime& at, const std::string& address,
                                                std::time_t now) {
  const auto open = connection.Select(kSelectOpenPeriodsForUpdate, {user});
  if (open.empty()) {
    return "Es ist keine offene Zeit gespeichert. Bitte wenden Sie sich an die Verwaltung.";
  }
  // Every open period is checked before any is closed, so a refusal for one leaves all of them
  // unchanged.
  for (const Row& period : open) {
    const auto in = period.Time("inTime");
    if (!in) return "Ihre offene Zeit hat keinen Beginn. Bitte wenden Sie sich an die Verwaltung.";
    if (auto why = LeaveTimeRefusal(*in, at, now)) return why;
  }
  for (const Row& period : open) {
    // inTime is present here, since the first loop returned for a period without it.
    const DateTime in = *period.Time("inTime");
    const std::int64_t id = StrToInt(period.TextOrEmpty("idzeiten"));
    // Minutes are truncated: 8 h 59 min 59 s gives 539.
    connection.Execute(kClosePeriodAt,
                       {SqlDateTime(at), address, ElapsedSeconds(in, at) / 60, id});
    // Each closed period gets its own request row with its start and the typed end.
    connection.Execute(kInsertLateLeave, {id, user, SqlDateTime(in), SqlDateTime(at), address});
  }
  // The account is marked clocked out at `at`, not at the present time.
  connection.Execute(kSetClockedOutAt, {SqlDateTime(at), user});
  return std::nullopt;
}

Answer ForgottenClockOutPage(const RequestContext& context, const std::string& name,
                             const Row& user, const std::string& clock_identifier,
                             const std::string& view_identifier, const std::string& message) {
  // A row without LastTime shows a default DateTime in the text and in both field bounds.
  const DateTime since = user.Time("LastTime").value_or(DateTime{});
  return context.Page("forgotten.html",
                      {HtmlEscape(name), HtmlEscape(WeekdayDateTime(since)), message,
                       clock_identifier, FieldValue(since),
                       FieldValue(LocalDateTime(std::time(nullptr))), view_identifier});
}

Answer EnterLeaveTime(const RequestContext& context) {
  const Visit visit = ReadPostedVisit(context, kLeaveMaxAge, {IdentifierPurpose::kClock});
  // Only the posted clock identifier of a clocked-in account is accepted.
  if (!visit.fresh || visit.state != "K") return ExpiredPage(context, "Session ungültig");
  const std::string address = ClientAddress(context.request);
  if (auto refusal = InputRefusal({{address, kAddressLimit}})) {
    return context.Page("dialog.html", {*refusal});
  }
  const std::int64_t user = UserNumber(visit);
  // A missing or malformed time leaves `at` empty; this is refused only after the row is locked,
  // so an expired or deactivated account is reported first.
  const std::optional<DateTime> at = ParseLeaveTime(Trimmed(context.Fields().Value("Gehen")));

  enum class Outcome { kExpired, kDeactivated, kRefused, kBooked };
  Outcome outcome = Outcome::kExpired;
  std::optional<Row> account;
  std::string refusal;
  bool committing = false;
  const TransactionOutcome end = RunTransactionWithRetries(
      context.database,
      [&](Connection& connection) {
        // Reset on each run, because a retried unit starts again from scratch.
        committing = false;
        outcome = Outcome::kExpired;
        Transaction transaction(connection, Isolation::kReadCommitted);
        const VisitAccount row = LockUserOfVisit(connection, visit);
        if (!row) {
          outcome = row.deactivated ? Outcome::kDeactivated : Outcome::kExpired;
          return;
        }
        // Copied so the name is at hand for the answer after the transaction has ended.
        account = *row;
        outcome = Outcome::kRefused;
        if (!at) {
          refusal = "Bitte geben Sie Tag und Uhrzeit an, zu der Sie gegangen sind.";
          return;
        }
        if (auto why = CloseForgottenPeriod(connection, user, *at, address, std::time(nullptr))) {
          refusal = *why;
          return;
        }
        // Set before Commit, so that if the connection dies during the commit, the check below
        // asks whether the booking is stored.
        committing = true;
        transaction.Commit();
        outcome = Outcome::kBooked;
      },
      // The connection died during the commit: stored when the account is no
      // longer clocked in (only this person's requests change that).
      [&](Connection& fresh) {
        if (!committing) return false;
        const std::vector<Row> rows = fresh.Select(kSelectUserById, {user});
        return !rows.empty() && rows.front().TextOrEmpty("LastIn") != "K";
      });
  if (end == TransactionOutcome::kFoundCommitted) outcome = Outcome::kBooked;
  switch (outcome) {
    case Outcome::kExpired:
      return ExpiredPage(context, SessionExpiredMessage(address));
    case Outcome::kDeactivated:
      return DeactivatedPage(context);
    case Outcome::kRefused: {
      // Nothing changed: the same page again, with the reason.
      const std::time_t now = std::time(nullptr);
      // New identifiers restart the age count, giving another full kLeaveMaxAge to correct the
      // time.
      return ForgottenClockOutPage(
          context, account->TextOrEmpty("Name"), *account,
          IssueIdentifier(context, *account, IdentifierPurpose::kClock, now),
          IssueIdentifier(context, *account, IdentifierPurpose::kView, now), MessageHtml(refusal));
    }
    case Outcome::kBooked:
      break;
  }
  // `at` is always set here: a booking is reached only after it parsed.
  const std::string name = HtmlEscape(account ? account->TextOrEmpty("Name") : "");
  return context.Page("dialog.html",
                      {"<BR>" + name + "<BR>Gehen am " + HtmlEscape(GermanDate(*at)) + " um " +
                       HtmlEscape(ClockTime(*at)) +
                       " nachgetragen.<BR>Die Verwaltung bestätigt die Zeit; bis dahin steht "
                       "sie in Ihren Stunden als „nachgetragen“."});
}

}  // namespace stempeluhr
