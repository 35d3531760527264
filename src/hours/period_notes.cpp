/*
 * Turns trail and request rows into the German notes shown under a period. ChangeKindOf and
 * LateLeaveStateOf map the stored words to enums, and ChangeText and LateLeaveText build the
 * sentences with the date helpers of time_text.h. Any time that falls on another day than the
 * reference day also gets its date.
 */
#include "hours/period_notes.h"

#include "hours/time_text.h"

namespace stempeluhr {
namespace {

// "08:10", or "17.12.2026 08:10" on another day than `day`.
std::string TimeOnDay(const DateTime& value, const DateTime& day) {
  return SameDay(value, day) ? ClockTime(value) : GermanDate(value) + " " + ClockTime(value);
}

// A missing time reads "offen".
std::string TimeOrNone(const std::optional<DateTime>& value, const DateTime& day) {
  return value ? TimeOnDay(*value, day) : "offen";
}

// Without a start, only the Gehen part is written. Otherwise the start's date leads and the end
// carries a date only when it lies on another day: a start at 22:00 with an end at 02:00 the next
// day puts that next day's date before 02:00.
std::string Times(const std::optional<DateTime>& in, const std::optional<DateTime>& out) {
  if (!in) return "Gehen " + (out ? GermanDate(*out) + " " + ClockTime(*out) : "offen");
  return GermanDate(*in) + " Kommen " + ClockTime(*in) + ", Gehen " + TimeOrNone(out, *in);
}

}  // namespace

std::string ChangeText(const PeriodChange& change) {
  const std::string when = " am " + GermanDate(change.changed_at) + " von der Verwaltung: ";
  switch (change.kind) {
    case PeriodChange::Kind::kAdded:
      return "hinzugefügt" + when + Times(change.new_in, change.new_out);
    case PeriodChange::Kind::kDeleted:
      return "gelöscht" + when + Times(change.old_in, change.old_out);
    case PeriodChange::Kind::kChanged:
      break;
  }
  // The reference day for dating the times is the new start, else the old start, else the day of
  // the change itself.
  const DateTime day = change.new_in ? *change.new_in : change.old_in.value_or(change.changed_at);
  std::string what;
  if (change.old_in != change.new_in) {
    what = "Kommen " + TimeOrNone(change.old_in, day) + " → " + TimeOrNone(change.new_in, day);
  }
  if (change.old_out != change.new_out) {
    if (!what.empty()) what += ", ";
    what += "Gehen " + TimeOrNone(change.old_out, day) + " → " + TimeOrNone(change.new_out, day);
  }
  // When neither the start nor the end differs, the text falls back to a recount of the minutes.
  if (what.empty()) what = "Minuten neu berechnet";
  return "korrigiert" + when + what;
}

std::string LateLeaveText(const LateLeave& leave, const DateTime& period_in) {
  std::string text = "Gehen " + TimeOnDay(leave.out, period_in) + " nachgetragen am " +
                     GermanDate(leave.requested_at) + ", ";
  switch (leave.state) {
    case LateLeave::State::kPending:
      return text + "noch nicht von der Verwaltung bestätigt";
    case LateLeave::State::kApproved:
      return text + "von der Verwaltung bestätigt";
    case LateLeave::State::kRejected:
      text += "von der Verwaltung abgelehnt";
      // Only a rejection with a non-empty reason gets ": reason" appended.
      return leave.reason.empty() ? text : text + ": " + leave.reason;
  }
  return text;
}

std::optional<PeriodChange::Kind> ChangeKindOf(const std::string& action) {
  if (action == "insert") return PeriodChange::Kind::kAdded;
  if (action == "update") return PeriodChange::Kind::kChanged;
  if (action == "delete") return PeriodChange::Kind::kDeleted;
  return std::nullopt;
}

std::optional<LateLeave::State> LateLeaveStateOf(const std::string& state) {
  if (state == "pending") return LateLeave::State::kPending;
  if (state == "approved") return LateLeave::State::kApproved;
  if (state == "rejected") return LateLeave::State::kRejected;
  return std::nullopt;
}

}  // namespace stempeluhr
