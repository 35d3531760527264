/*
 * Turns `zeiten` rows into WorkPeriod values and adds notes to them. StoredPeriod reads one row,
 * PeriodsOf applies it to a result set and drops rows without a start, and LoadPeriods and
 * LoadAllPeriods run the statements. AddPeriodNotes attaches notes by matching row ids against the
 * periods passed in, so it needs the periods already loaded for the same user and range.
 */
#include "hours/stored_periods.h"

#include <string>

#include "hours/period_notes.h"
#include "shell/app_error.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

std::vector<WorkPeriod> PeriodsOf(const std::vector<Row>& rows) {
  std::vector<WorkPeriod> periods;
  periods.reserve(rows.size());
  for (const Row& row : rows) {
    if (const auto period = StoredPeriod(row)) periods.push_back(*period);
  }
  return periods;
}

}  // namespace

std::optional<WorkPeriod> StoredPeriod(const Row& row) {
  const std::optional<DateTime> in = row.Time("inTime");
  if (!in) return std::nullopt;  // the zero date: no start to count from
  WorkPeriod period;
  period.in = *in;
  period.out = row.Time("outTime");
  const auto mins = row.Text("mins");
  // A NULL `mins` counts as zero minutes.
  period.mins = mins ? std::stoll(*mins) : 0;
  // The row number, where the statement reads it, for the notes of the
  // office's changes.
  if (const auto id = row.Text("idzeiten")) period.id = std::stoll(*id);
  return period;
}

std::vector<WorkPeriod> LoadPeriods(Connection& connection, std::int64_t id_user,
                                    const DateTime& from, const DateTime& until) {
  return PeriodsOf(
      connection.Select(kSelectPeriodsBetween, {id_user, SqlDateTime(from), SqlDateTime(until)}));
}

std::vector<std::string> AddPeriodNotes(Connection& connection, std::int64_t id_user,
                                        const DateTime& from, const DateTime& until,
                                        std::vector<WorkPeriod>& periods) {
  const std::vector<Param> range = {id_user, SqlDateTime(from), SqlDateTime(until)};
  // Finds the loaded period for a note by comparing its id as decimal text with the row's column.
  // The search is linear in the number of periods, and the result is nullptr when that period was
  // not loaded.
  const auto period_of = [&periods](const Row& row, std::string_view column) -> WorkPeriod* {
    const std::string id = row.TextOrEmpty(column);
    for (WorkPeriod& period : periods) {
      if (std::to_string(period.id) == id) return &period;
    }
    return nullptr;
  };
  for (const Row& row : connection.Select(kSelectLateLeaves, range)) {
    WorkPeriod* period = period_of(row, "idzeiten");
    const auto state = LateLeaveStateOf(row.TextOrEmpty("state"));
    const auto at = row.Time("requestedAt");
    const auto out = row.Time("requestedOut");
    // Rows that name no loaded period, or that have an unknown state or a missing time, are
    // skipped without a note.
    if (period == nullptr || !state || !at || !out) continue;
    period->notes.push_back(LateLeaveText({*state, *at, *out, row.TextOrEmpty("reason")}, period->in));
    // Late leaves are handled first, so a correction below overwrites "nachgetragen" with
    // "korrigiert".
    if (period->state.empty()) period->state = kEnteredLateWord;
  }
  std::vector<std::string> deleted;
  for (const Row& row : connection.Select(kSelectPeriodChanges, range)) {
    const auto kind = ChangeKindOf(row.TextOrEmpty("action"));
    const auto at = row.Time("changedAt");
    if (!kind || !at) continue;
    const PeriodChange change{*kind, *at, row.Time("oldIn"), row.Time("oldOut"),
                              row.Time("newIn"), row.Time("newOut")};
    // A deleted row has no period left to carry its note, so its text goes to the returned list
    // instead.
    if (*kind == PeriodChange::Kind::kDeleted) {
      deleted.push_back(ChangeText(change));
    } else if (WorkPeriod* period = period_of(row, "rowId")) {
      period->notes.push_back(ChangeText(change));
      period->state = kCorrectedWord;
    }
  }
  return deleted;
}

std::vector<WorkPeriod> LoadAllPeriods(Connection& connection, std::int64_t id_user) {
  return PeriodsOf(connection.Select(kSelectAllPeriods, {id_user}));
}

DateTime DatabaseNow(Connection& connection) {
  const std::optional<DateTime> now = connection.Select(kSelectNow, {}).at(0).Time("now");
  // A NULL time from the server raises AppError rather than giving a zero value.
  if (!now) throw AppError("the database server gave no time");
  return *now;
}

}  // namespace stempeluhr
