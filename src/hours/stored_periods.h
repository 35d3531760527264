// Reads a user's working periods from `zeiten` for an hours list: those that
// began within a range of stored times (a month's bounds, calendar_month.h),
// or all of them. The caller owns the connection; failures are the store's
// AppError.
#pragma once

#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include "hours/hours_list.h"
#include "store/connection.h"

namespace stempeluhr {

// The period of a row with the columns `inTime`, `outTime` and `mins`; none
// for a row without a start (NULL or the zero date), which no list counts.
std::optional<WorkPeriod> StoredPeriod(const Row& row);

// Periods with `from` <= inTime < `until`, oldest first.
std::vector<WorkPeriod> LoadPeriods(Connection& connection, std::int64_t id_user,
                                    const DateTime& from, const DateTime& until);

// Adds to `periods` (those of the range) what happened to them after the
// clock recorded them: the state word and the texts of period_notes.h.
// Returns the texts of the range's periods the office deleted.
std::vector<std::string> AddPeriodNotes(Connection& connection, std::int64_t id_user,
                                        const DateTime& from, const DateTime& until,
                                        std::vector<WorkPeriod>& periods);

// Every period of the user that has a start, oldest first.
std::vector<WorkPeriod> LoadAllPeriods(Connection& connection, std::int64_t id_user);

// The database server's "now", the clock of the stored times.
DateTime DatabaseNow(Connection& connection);

}  // namespace stempeluhr
