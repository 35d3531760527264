// Reads what the target hours need from the database: a person's weekly
// targets and the periods since the first of them, for "Meine Stunden",
// the printed month sheet and the payroll export. The caller owns the
// connection; failures are the store's AppError.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "hours/holidays.h"
#include "hours/target_hours.h"
#include "store/connection.h"

namespace stempeluhr {

// The person's history of weekly targets, oldest first; empty: no target.
std::vector<WeeklyTarget> LoadTargets(Connection& connection, std::int64_t id_user);

// Soll, Ist, Differenz and balance of `month` for the person (FiguresOfMonth);
// nullopt without a target or before it starts. Two statements: the
// targets, and the periods from the first target's start to the month's end
// through the key (`iduser`, `inTime`) of `zeiten`. `now` counts a running
// period, as the hours list does.
std::optional<MonthFigures> LoadMonthFigures(Connection& connection, std::int64_t id_user,
                                             const CalendarMonth& month, const Holidays& holidays,
                                             const DateTime& now);

}  // namespace stempeluhr
