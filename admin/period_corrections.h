// The office's corrections of recorded periods: `periods` shows a person's
// month with row numbers, flags and sums; `edit-period`, `add-period` and
// `delete-period` change one period each, in one transaction with the
// person's row locked as the clock locks it, so that no clock event slips
// in between the checks and the change. The database records every such
// change in `change_history` by itself (triggers, so plain SQL is recorded
// too); the tool puts its command and the operating-system user into the
// session's note, which the triggers copy.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "admin_context.h"
#include "store/date_time.h"

namespace stempeluhr::admin {

// A stored period of a person, as the overlap check sees it.
struct PeriodSpan {
  std::int64_t id = 0;
  DateTime in;
  std::optional<DateTime> out;  // none: open, it lasts until the clock-out
};

// Why a period from `in` to `out` (none: open) cannot be stored beside the
// person's `others`, or nullopt when it can: a wall-clock time the change
// to summer time skipped, a time in the future, an end before the start,
// an overlap with another period (an open one reaches into the future).
// Periods that touch (one ends when the other starts) do not overlap. Pure
// but for the process's zone rules.
std::optional<std::string> PeriodRefusal(const DateTime& in, const std::optional<DateTime>& out,
                                         const std::vector<PeriodSpan>& others, std::time_t now);

void ListPeriods(AdminContext& context, const std::string& name, int year, int month);

// Changes the start and/or end of period `id`; mins are computed again as
// the clock computes them. An open period given --out is closed, and its
// account clocked out at that time; an open period's new start becomes the
// account's clock-in time, from which the clock-out counts.
void EditPeriod(AdminContext& context, std::int64_t id, const std::optional<DateTime>& in,
                const std::optional<DateTime>& out);

// What EditPeriod() does, inside the caller's transaction.
void ChangePeriodTimes(AdminContext& context, std::int64_t id, const std::optional<DateTime>& in,
                       const std::optional<DateTime>& out);

// Adds a closed period for account `name`.
void AddPeriod(AdminContext& context, const std::string& name, const DateTime& in,
               const DateTime& out);

// Deletes a closed period (an open one is closed first, with edit-period or
// close, so that the account's state stays true).
void DeletePeriod(AdminContext& context, std::int64_t id);

}  // namespace stempeluhr::admin
