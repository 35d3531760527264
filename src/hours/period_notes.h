// What happened to a period after the clock recorded it, as the person reads
// it on "Meine Stunden": a change by the office (from the trail the database
// writes, table `change_history`) and a forgotten "Gehen" entered afterwards
// with the office's decision (table `period_requests`). Pure: rows in, German
// texts out, so that nothing is changed behind a person's back.
#pragma once

#include <optional>
#include <string>

#include "store/date_time.h"

namespace stempeluhr {

// One row of the trail about a period.
struct PeriodChange {
  enum class Kind { kAdded, kChanged, kDeleted };
  Kind kind = Kind::kChanged;
  DateTime changed_at;
  std::optional<DateTime> old_in, old_out, new_in, new_out;
};

// A "Gehen" the person entered afterwards, and what the office decided.
struct LateLeave {
  enum class State { kPending, kApproved, kRejected };
  State state = State::kPending;
  DateTime requested_at;
  DateTime out;        // the time the person gave
  std::string reason;  // the office's, with a rejection
};

// The state word of a period in lists and exports.
inline constexpr char kEnteredLateWord[] = "nachgetragen";
inline constexpr char kCorrectedWord[] = "korrigiert";

// "korrigiert am 17.12.2026 von der Verwaltung: Gehen 08:10 → 17:05";
// "hinzugefügt am …: Kommen 08:00, Gehen 16:00"; "gelöscht am …: Mo 14.12.2026
// Kommen 08:00, Gehen 12:00". A time on another day than the period's start
// carries its date.
std::string ChangeText(const PeriodChange& change);

// "Gehen 17:05 nachgetragen am 17.12.2026, noch nicht von der Verwaltung
// bestätigt" (or "von der Verwaltung bestätigt", "von der Verwaltung
// abgelehnt: <reason>").
std::string LateLeaveText(const LateLeave& leave, const DateTime& period_in);

// The stored words of the two tables: "insert", "update", "delete" and
// "pending", "approved", "rejected"; nullopt for another word.
std::optional<PeriodChange::Kind> ChangeKindOf(const std::string& action);
std::optional<LateLeave::State> LateLeaveStateOf(const std::string& state);

}  // namespace stempeluhr
