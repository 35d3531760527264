/*
 * Computes Soll and Ist per month and the running balance. TargetMinutes walks a month's days
 * against the sorted target history, and WorkedMinutesByMonth groups periods by month and totals
 * each group with BuildHoursList. FiguresOfMonth steps month by month from the first target's
 * start and sums the differences. The remaining functions write these minute counts as text and as
 * CSV cells.
 */
#include "hours/target_hours.h"

#include <algorithm>
#include <tuple>

#include "hours/time_text.h"

namespace stempeluhr {
namespace {

auto DayKey(const DateTime& value) { return std::tuple(value.year, value.month, value.day); }

// The sort is stable and by day, so two entries on the same day keep their input order; in
// TargetMinutes the later of the two wins.
std::vector<WeeklyTarget> Sorted(std::vector<WeeklyTarget> targets) {
  std::stable_sort(targets.begin(), targets.end(),
                   [](const auto& a, const auto& b) { return DayKey(a.from) < DayKey(b.from); });
  return targets;
}

}  // namespace

std::int64_t TargetMinutes(const std::vector<WeeklyTarget>& targets, const Holidays& holidays,
                           const CalendarMonth& month) {
  const std::vector<WeeklyTarget> sorted = Sorted(targets);
  std::int64_t fifths = 0;
  for (int d = 1; d <= DaysInMonth(month); ++d) {
    const DateTime day{month.year, month.month, d, 0, 0, 0};
    if (Weekday(day) > 5 || holidays.NameOn(day) != nullptr) continue;
    const WeeklyTarget* in_force = nullptr;
    for (const WeeklyTarget& target : sorted) {
      if (DayKey(target.from) <= DayKey(day)) in_force = &target;
    }
    if (in_force != nullptr) fifths += in_force->weekly_minutes;
  }
  // The weekly minutes summed per working day are five times the Soll, so this divides by five and
  // rounds to the nearest minute. For one day at 2403 weekly minutes, (4806+5)/10 gives 481.
  return (2 * fifths + 5) / 10;
}

std::map<CalendarMonth, std::int64_t> WorkedMinutesByMonth(const std::vector<WorkPeriod>& periods,
                                                           const DateTime& now) {
  std::map<CalendarMonth, std::vector<WorkPeriod>> by_month;
  for (const WorkPeriod& period : periods) by_month[MonthOf(period.in)].push_back(period);
  std::map<CalendarMonth, std::int64_t> worked;
  for (auto& [month, group] : by_month) {
    worked[month] = BuildHoursList(std::move(group), now).total_minutes;
  }
  return worked;
}

std::optional<DateTime> FirstTargetStart(const std::vector<WeeklyTarget>& targets) {
  if (targets.empty()) return std::nullopt;
  return Sorted(targets).front().from;
}

std::optional<MonthFigures> FiguresOfMonth(const std::vector<WeeklyTarget>& targets,
                                           const Holidays& holidays,
                                           const std::vector<WorkPeriod>& periods,
                                           const CalendarMonth& month, const DateTime& now) {
  const std::optional<DateTime> since = FirstTargetStart(targets);
  if (!since || MonthOf(*since) > month) return std::nullopt;
  std::vector<WorkPeriod> counted;
  for (const WorkPeriod& period : periods) {
    if (DayKey(period.in) >= DayKey(*since) && MonthOf(period.in) <= month) {
      counted.push_back(period);
    }
  }
  const std::map<CalendarMonth, std::int64_t> worked = WorkedMinutesByMonth(counted, now);
  MonthFigures figures;
  figures.since = *since;
  // Each pass overwrites worked, target and difference, and only balance accumulates. After the
  // loop the first three therefore belong to `month`.
  for (CalendarMonth m = MonthOf(*since); m <= month; m = NextMonth(m)) {
    const auto found = worked.find(m);
    figures.worked = found == worked.end() ? 0 : found->second;
    figures.target = TargetMinutes(targets, holidays, m);
    figures.difference = figures.worked - figures.target;
    figures.balance += figures.difference;
  }
  return figures;
}

std::string SignedHoursMinutes(std::int64_t minutes) {
  // The plus sign goes only on positive values. HoursMinutes supplies the minus, and zero stays
  // "00:00".
  return (minutes > 0 ? "+" : "") + HoursMinutes(minutes);
}

std::string WeeklyHoursText(std::int64_t weekly_minutes) {
  std::string text = std::to_string(weekly_minutes / 60);
  // Hundredths are truncated. For 2310 minutes, 30 left-over minutes give 50 hundredths,
  // "150".substr(1) is "50", and the trailing zero is dropped, giving "38,5". 20 left-over minutes
  // give "33".
  const std::int64_t hundredths = weekly_minutes % 60 * 100 / 60;
  if (weekly_minutes % 60 == 0) return text;
  std::string decimals = std::to_string(100 + hundredths).substr(1);
  if (decimals.back() == '0') decimals.pop_back();
  return text + "," + decimals;
}

std::vector<std::string> TargetCsvCells(const std::optional<MonthFigures>& figures) {
  // The cells come in the order of kTargetCsvHeadings.
  if (!figures) return {"", "", "", ""};
  return {DecimalHours(figures->target), DecimalHours(figures->worked),
          DecimalHours(figures->difference), DecimalHours(figures->balance)};
}

}  // namespace stempeluhr
