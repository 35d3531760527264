/*
 * Loads a person's stored target history. Only when that history covers the month are the periods
 * read that FiguresOfMonth needs.
 */
#include "hours/stored_targets.h"

#include <string>

#include "hours/stored_periods.h"
#include "store/statements.h"

namespace stempeluhr {

std::vector<WeeklyTarget> LoadTargets(Connection& connection, std::int64_t id_user) {
  std::vector<WeeklyTarget> targets;
  for (const Row& row : connection.Select(kSelectTargets, {id_user})) {
    const std::optional<DateTime> from = row.Time("validFrom");
    if (!from) continue;  // the zero date: no day to hold from
    targets.push_back({*from, std::stoll(row.TextOrEmpty("weeklyMinutes"))});
  }
  return targets;
}

std::optional<MonthFigures> LoadMonthFigures(Connection& connection, std::int64_t id_user,
                                             const CalendarMonth& month, const Holidays& holidays,
                                             const DateTime& now) {
  const std::vector<WeeklyTarget> targets = LoadTargets(connection, id_user);
  const std::optional<DateTime> since = FirstTargetStart(targets);
  // This is the same test FiguresOfMonth makes, done first so that no periods are read for a
  // person without a target or for a month before the target starts.
  if (!since || MonthOf(*since) > month) return std::nullopt;
  // Periods are read from the first target's day, because the balance sums every month from there.
  return FiguresOfMonth(targets, holidays,
                        LoadPeriods(connection, id_user, *since, MonthEnd(month)), month, now);
}

}  // namespace stempeluhr
