/*
 * Serves the door terminal. ShowTerminal draws the idle screen for a terminal found by its secret,
 * and TerminalScan turns a badge, a PIN or a posted step token into at most one booking. A scan is
 * first screened outside the transaction: the pause, the credential lookup and the token check.
 * Then one retried read-committed transaction locks the account row and decides whether to book,
 * to refuse or to ask for a forgotten "Gehen". Local variables captured by the transaction lambdas
 * carry the outcome out, and the switch at the end turns it into a screen whose Refresh header
 * leads back to the idle screen.
 */
#include "actions/terminal.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "actions/clock_event.h"
#include "actions/late_leave.h"
#include "actions/visit.h"
#include "hours/hours_list.h"
#include "hours/stored_periods.h"
#include "hours/time_text.h"
#include "security/client_address.h"
#include "security/screening.h"
#include "security/session_id.h"
#include "security/session_signature.h"
#include "security/terminal_credential.h"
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

// Paused() refuses scans once the failure query counts this many unknown credentials for the
// terminal.
constexpr std::int64_t kFailuresBeforePause = 10;
// The pause lasts while the failure query's `since` value stays below this.
constexpr std::int64_t kPauseSeconds = 60;
// A scan of the same account less than this many seconds after its stored clock time books
// nothing.
constexpr std::int64_t kDoubleScanSeconds = 60;
// Both the step token's lifetime and the step screen's refresh back to idle.
constexpr std::int64_t kStepSeconds = 60;
// How long an answer stays on the screen before the idle screen returns.
constexpr int kAnswerSeconds = 5;
// Badge numbers and PINs are short; anything longer is no scan.
constexpr std::size_t kCredentialLimit = 64;

// A registered terminal as read from its row, plus the secret exactly as received so that links
// and refreshes can carry it back.
struct Terminal {
  std::int64_t id = 0;
  std::string name;
  std::string secret;  // as sent: the page carries it on
};

// Rejects an empty secret or one over 128 characters before any query. The row is matched by the
// secret's digest, so the secret itself is never a query parameter; no row gives none.
std::optional<Terminal> FindTerminal(Connection& connection, const std::string& secret) {
  if (secret.empty() || secret.size() > 128) return std::nullopt;
  const auto rows = connection.Select(kSelectTerminal, {SecretDigest(secret)});
  if (rows.empty()) return std::nullopt;
  return Terminal{StrToInt(rows.front().TextOrEmpty("idterminal")),
                  rows.front().TextOrEmpty("name"), secret};
}

// The Refresh header's value back to the idle screen.
std::string IdleAddress(const Terminal& terminal, int seconds) {
  // For example, 5 seconds gives "5;url=terminal?T=" followed by the secret.
  return std::to_string(seconds) + ";url=terminal?T=" + terminal.secret;
}

// No page for an address without a known terminal: nothing to use there.
Answer UnknownTerminal() {
  return Answer{403, "Forbidden",
                "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
                "<title>Kein Terminal</title></head><body><p>Dieses Gerät ist nicht als Terminal "
                "eingerichtet.</p></body></html>\n"};
}

// The terminal's screen: idle, or with an answer that gives way to the idle
// screen after kAnswerSeconds (by its script, and without script by the
// Refresh header).
Answer Screen(const RequestContext& context, const Terminal& terminal, const std::string& answer) {
  // Escaped once and passed as the template's first value; the other values are the answer HTML as
  // built, the current clock time and the terminal's name.
  const std::string secret = HtmlEscape(terminal.secret);
  Answer page = context.Page(
      "terminal.html", {secret, answer, HtmlEscape(ClockTime(LocalDateTime(std::time(nullptr)))),
                        HtmlEscape(terminal.name)});
  // The idle screen itself gets no refresh; only a screen with an answer returns to idle after
  // kAnswerSeconds.
  if (!answer.empty()) page.refresh = IdleAddress(terminal, kAnswerSeconds);
  return page;
}

// Each line is escaped into its own paragraph, but css_class is inserted as given, so callers pass
// only fixed class names such as "refused", "in" or "out".
std::string AnswerHtml(const std::string& css_class, const std::vector<std::string>& lines) {
  std::string html = "<div class=\"answer " + css_class + "\" role=\"status\">";
  for (const std::string& line : lines) html += "<p>" + HtmlEscape(line) + "</p>";
  return html + "</div>";
}

// The pause the terminal is in after too many unknown badges or PINs.
bool Paused(Connection& connection, const Terminal& terminal) {
  // Failures are counted per terminal id; no row means no pause.
  const auto rows = connection.Select(kCountTerminalFailures, {std::to_string(terminal.id)});
  if (rows.empty()) return false;
  return StrToInt(rows.front().TextOrEmpty("attempts")) >= kFailuresBeforePause &&
         StrToInt(rows.front().TextOrEmpty("since")) < kPauseSeconds;
}

// Worked time of the day so far, with a running period up to now.
std::string WorkedToday(Connection& connection, std::int64_t user) {
  // Uses the database's clock, as the stored times are in its local time. Midnight plus 36 hours
  // lands around noon of the next day even when a daylight-saving change makes the day 23 or 25
  // hours long, and cutting that back to midnight gives the end of today.
  const DateTime now = DatabaseNow(connection);
  const DateTime day{now.year, now.month, now.day, 0, 0, 0};
  const DateTime next = LocalDateTime(LocalTimeOf(day) + 36 * 3600);
  const DateTime tomorrow{next.year, next.month, next.day, 0, 0, 0};
  // BuildHoursList receives now so that a period still open counts up to this moment.
  const HoursList list = BuildHoursList(LoadPeriods(connection, user, day, tomorrow), now);
  return "Heute: " + HoursMinutes(list.total_minutes) + " Stunden";
}

// The one-time step after a forgotten "Gehen": the account's identifier
// digits with the terminal's own purpose, bound to this terminal and the
// account's session counter.
std::string StepToken(const RequestContext& context, const Terminal& terminal, const Row& user) {
  // The digits carry the account's state letter and number like any session identifier. The
  // binding joins this terminal's id with the current session counter, so the booking rejects the
  // token on another terminal or after any booking has moved the counter.
  const std::time_t now = std::time(nullptr);
  const std::string digits =
      CodeSessionID(user.TextOrEmpty("LastIn"), user.TextOrEmpty("iduser"), LocalClockAt(now));
  return context.secrets.session_signer().Sign(
      digits, {now, IdentifierPurpose::kTerminalStep,
               TerminalStepBinding(terminal.id, SessionCounterOf(user))});
}

Answer StepScreen(const RequestContext& context, const Terminal& terminal, const Row& user,
                  const std::string& message) {
  // A missing LastTime shows as a default DateTime instead of failing.
  const DateTime since = user.Time("LastTime").value_or(DateTime{});
  const std::string start = WeekdayDateTime(since);
  // Template values in order: secret, name, start text, step token, the first ten characters of
  // the start text, and an optional escaped warning.
  Answer page = context.Page(
      "terminal-leave.html",
      {HtmlEscape(terminal.secret), HtmlEscape(user.TextOrEmpty("Name")), HtmlEscape(start),
       HtmlEscape(StepToken(context, terminal, user)), HtmlEscape(start.substr(0, 10)),
       message.empty() ? "" : "<p class=\"message warning\" role=\"alert\">" + HtmlEscape(message) + "</p>"});
  // The step token holds a minute; then the person is gone from the screen.
  page.refresh = IdleAddress(terminal, kStepSeconds);
  return page;
}

// "17:05" or "1705" on the start day ("start") or today ("heute").
std::optional<DateTime> StepLeaveTime(const std::string& typed, const std::string& day,
                                      const DateTime& since, std::time_t now) {
  // Only digits and colons are accepted, and the colons are dropped. So "17:05" and "1705" both
  // give "1705", while "17.05" or any letter gives none.
  std::string digits;
  for (const char c : typed) {
    if (c >= '0' && c <= '9') digits += c;
    else if (c != ':') return std::nullopt;
  }
  // A three-digit time gets a leading zero: "9:05" becomes "0905", which is hour 9, minute 5.
  if (digits.size() == 3) digits = "0" + digits;
  int hour = 0, minute = 0;
  if (digits.size() != 4 || !ReadDigits(digits, 0, 2, hour) || !ReadDigits(digits, 2, 2, minute) ||
      hour > 23 || minute > 59) {
    return std::nullopt;
  }
  // Any day other than "heute", including "start", takes the date of the clock-in time `since`.
  const DateTime on = day == "heute" ? LocalDateTime(now) : since;
  return DateTime{on.year, on.month, on.day, hour, minute, 0};
}

}  // namespace

Answer ShowTerminal(const RequestContext& context) {
  // The secret comes from the query parameter "T"; no match answers 403.
  const auto terminal =
      FindTerminal(context.database.KeptConnection(), context.Params().ValueOrEmpty("T"));
  if (!terminal) return UnknownTerminal();
  return Screen(context, *terminal, "");
}

Answer TerminalScan(const RequestContext& context) {
  Connection& connection = context.database.KeptConnection();
  // For a scan the secret comes from the posted field "T" instead of the query.
  const auto terminal = FindTerminal(connection, context.Fields().ValueOrEmpty("T"));
  if (!terminal) return UnknownTerminal();
  // The booking's recorded source: the terminal's name and the client's address.
  const std::string address = "Terminal " + terminal->name + " (" + ClientAddress(context.request) + ")";
  const std::string token = context.Fields().ValueOrEmpty("token");

  std::optional<std::int64_t> user;
  std::optional<IdentifierStamp> step;
  // Without a token the request is a badge or PIN scan; with one it is the answer from the step
  // screen.
  if (token.empty()) {
    // The pause is checked before the lookup, so during a pause neither a lookup nor another
    // failure is recorded.
    if (Paused(connection, *terminal)) {
      return Screen(context, *terminal,
                    AnswerHtml("refused", {"Zu viele unbekannte Karten oder PINs.",
                                           "Bitte warten Sie eine Minute."}));
    }
    // A posted "pin" field marks a PIN entry; otherwise the "badge" field is used. Either is
    // trimmed and cut to kCredentialLimit characters.
    const bool typed_pin = context.Fields().Find("pin").has_value();
    const std::string typed =
        Trimmed(context.Fields().ValueOrEmpty(typed_pin ? "pin" : "badge")).substr(0, kCredentialLimit);
    const std::string& key = context.settings.GetOr("terminal_key", "");
    // A PIN typed on a keyboard arrives as a badge: both are looked up.
    std::vector<Param> digests;
    // A badge scan tries both kinds and a PIN entry only the PIN kind. A value that does not
    // normalize for a kind, or an empty terminal_key, adds no digest.
    for (const CredentialKind kind : {CredentialKind::kBadge, CredentialKind::kPin}) {
      if (typed_pin && kind == CredentialKind::kBadge) continue;
      if (const auto value = NormalizedCredential(kind, typed); value && !key.empty()) {
        digests.push_back(CredentialDigest(key, kind, *value));
      }
    }
    while (digests.size() < 2) digests.push_back(std::string());
    const auto owners = connection.Select(kSelectCredentialOwner, digests);
    // Only the first owner row is used.
    if (!owners.empty()) user = StrToInt(owners.front().TextOrEmpty("iduser"));
    // An unknown credential and a deactivated owner both record a failure and get the same answer,
    // so the screen does not tell them apart.
    if (!user || owners.front().Text("DeactivatedAt")) {
      connection.Execute(kRecordTerminalFailure, {std::to_string(terminal->id)});
      return Screen(context, *terminal,
                    AnswerHtml("refused", {typed_pin ? "PIN unbekannt" : "Karte unbekannt"}));
    }
  } else {
    // The token must verify, carry the terminal step purpose, be at most kStepSeconds old and not
    // be issued more than kClockSkewSeconds ahead. Its binding is checked later, under the row
    // lock.
    step = context.secrets.session_signer().Check(token);
    const std::time_t now = std::time(nullptr);
    if (!step || step->purpose != IdentifierPurpose::kTerminalStep ||
        now - step->issued_at > kStepSeconds || step->issued_at - now > kClockSkewSeconds) {
      return Screen(context, *terminal,
                    AnswerHtml("refused", {"Zeit abgelaufen.", "Bitte noch einmal buchen."}));
    }
    // The account number comes from the token's own digits, never from a form field.
    user = StrToInt(DecodeSessionID(token, LocalClockAt(now)).user);
  }

  // kGone is the default and stands for a missing, deactivated or changed account as well as a
  // spent token.
  enum class Outcome { kGone, kNotActivated, kTwice, kForgotten, kRefusedTime, kBooked };
  Outcome outcome = Outcome::kGone;
  std::optional<Row> account;
  ClockEvent event = ClockEvent::kKommen;
  std::string refusal;
  bool committing = false;
  std::uint64_t counter_before = 0;
  const TransactionOutcome end = RunTransactionWithRetries(
      context.database,
      [&](Connection& db) {
        // Reset on each attempt because the retry helper can run this body again.
        committing = false;
        outcome = Outcome::kGone;
        Transaction transaction(db, Isolation::kReadCommitted);
        // Locks the account row, so concurrent bookings of the same account wait for this
        // transaction.
        auto rows = db.Select(kSelectUserByIdForUpdate, {*user});
        if (rows.empty() || IsDeactivated(rows.front())) return;
        account = rows.front();
        const Row& row = *account;
        // Read under the lock; the commit check below compares against it.
        counter_before = SessionCounterOf(row);
        const std::string state = row.TextOrEmpty("LastIn");
        const std::time_t now = std::time(nullptr);
        if (step) {
          // Spent by any event of the account since it was shown, and
          // valid only on the terminal that showed it.
          if (step->binding != TerminalStepBinding(terminal->id, counter_before) || state != "K") {
            return;
          }
          const auto at = StepLeaveTime(context.Fields().ValueOrEmpty("Gehen"),
                                        context.Fields().ValueOrEmpty("Tag"),
                                        row.Time("LastTime").value_or(DateTime{}), now);
          // Set before the time checks so that either refusal shows the step screen again with its
          // reason.
          outcome = Outcome::kRefusedTime;
          if (!at) {
            refusal = "Bitte geben Sie die Uhrzeit an, zum Beispiel 17:05.";
            return;
          }
          // A returned reason means the forgotten period was not closed; nothing is written and
          // the reason is shown.
          if (auto why = CloseForgottenPeriod(db, *user, *at, address, now)) {
            refusal = *why;
            return;
          }
          // Once the forgotten period is closed, the scan itself books Kommen.
          WriteClockEvent(db, ClockEvent::kKommen, *user, row, address);
          event = ClockEvent::kKommen;
        } else {
          // Only the states "K" and "G" can be booked; any other letter means the account is not
          // activated.
          if (state != "K" && state != "G") {
            outcome = Outcome::kNotActivated;
            return;
          }
          const auto last = row.Time("LastTime");
          // A last time in the future never counts as a double scan. Otherwise a scan 30 seconds
          // after it, under kDoubleScanSeconds, is refused as already booked.
          if (last && now - LocalTimeOf(*last) < kDoubleScanSeconds && now >= LocalTimeOf(*last)) {
            outcome = Outcome::kTwice;
            return;
          }
          // Clocked in with a clock-out that looks forgotten: nothing is written, and the step
          // screen asks for the leaving time.
          if (state == "K" && last && ClockOutLooksForgotten(*last, now)) {
            outcome = Outcome::kForgotten;
            return;
          }
          // EventForState picks Kommen or Gehen from the state letter.
          event = EventForState(state);
          WriteClockEvent(db, event, *user, row, address);
        }
        // Set just before Commit, so the check below probes the database only when the commit
        // itself was reached.
        committing = true;
        transaction.Commit();
        outcome = Outcome::kBooked;
      },
      // The connection died during the commit: stored when the account's
      // counter moved on (only a booking moves it).
      [&](Connection& fresh) {
        // A failure before the commit call never counts as stored.
        if (!committing) return false;
        const auto rows = fresh.Select(kSelectUserById, {*user});
        return !rows.empty() && SessionCounterOf(rows.front()) != counter_before;
      });
  // A commit found stored after a lost connection is reported as a booking, although the body
  // never reached its last line.
  if (end == TransactionOutcome::kFoundCommitted) outcome = Outcome::kBooked;
  // Empty when the account was never read.
  const std::string name = account ? account->TextOrEmpty("Name") : "";
  switch (outcome) {
    case Outcome::kGone:
      return Screen(context, *terminal,
                    AnswerHtml("refused", {"Zeit abgelaufen.", "Bitte noch einmal buchen."}));
    case Outcome::kNotActivated:
      return Screen(context, *terminal, AnswerHtml("refused", {name, "Konto nicht aktiviert"}));
    case Outcome::kTwice:
      return Screen(context, *terminal, AnswerHtml("refused", {name, "bereits gebucht"}));
    case Outcome::kForgotten:
      // The step screen gets a fresh token for the locked row as read.
      return StepScreen(context, *terminal, *account, "");
    case Outcome::kRefusedTime:
      return StepScreen(context, *terminal, *account, refusal);
    case Outcome::kBooked:
      break;
  }
  // Answer lines: the name, a note for a filled-in "Gehen", the booked event, the time and today's
  // total.
  std::vector<std::string> lines = {name};
  if (step) lines.push_back("Gehen nachgetragen");
  lines.push_back(std::string(ClockEventWord(event)) + " gespeichert");
  lines.push_back(ClockTime(LocalDateTime(std::time(nullptr))) + " Uhr");
  // Read only after the transaction has ended.
  lines.push_back(WorkedToday(connection, *user));
  // Kommen gets the "in" style, Gehen the "out" style.
  return Screen(context, *terminal, AnswerHtml(event == ClockEvent::kKommen ? "in" : "out", lines));
}

}  // namespace stempeluhr
