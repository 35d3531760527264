// Target hours ("Soll") and the balance of worked time against them. A
// person's weekly target is kept with its history (stempeluhr-admin
// set-target): each change holds from its first day on, so a change from 40
// to 30 hours leaves earlier months as they were. Working days are Monday
// to Friday except the firm's holidays; each has a fifth of the weekly
// target in force that day. Pure but for the process's zone rules (worked
// time is real elapsed time, as the hours list counts it).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hours/calendar_month.h"
#include "hours/holidays.h"
#include "hours/hours_list.h"

namespace stempeluhr {

// One entry of a person's history: from `from` (a day, time fields 0) on,
// `weekly_minutes` a week, until the next entry's day.
struct WeeklyTarget {
  DateTime from;
  std::int64_t weekly_minutes = 0;
  friend bool operator==(const WeeklyTarget&, const WeeklyTarget&) = default;
};

// A month's figures, in minutes.
struct MonthFigures {
  std::int64_t target = 0;      // Soll
  std::int64_t worked = 0;      // Ist: the hours list's total of the month's periods
  std::int64_t difference = 0;  // Ist - Soll
  // The sum of the differences of every month from the first target's start
  // up to and including this one.
  std::int64_t balance = 0;
  DateTime since;  // the first target's start
  friend bool operator==(const MonthFigures&, const MonthFigures&) = default;
};

// Soll of `month` under `targets` (any order): for each Monday to Friday
// that is no holiday, a fifth of the weekly target in force that day (none
// before the first entry). The fifths are summed and rounded once to whole
// minutes, halves up.
std::int64_t TargetMinutes(const std::vector<WeeklyTarget>& targets, const Holidays& holidays,
                           const CalendarMonth& month);

// Ist per month: `periods` grouped by the month they began in, each group's
// total as BuildHoursList() counts it (a running period up to `now`).
std::map<CalendarMonth, std::int64_t> WorkedMinutesByMonth(const std::vector<WorkPeriod>& periods,
                                                           const DateTime& now);

// The figures of `month`; nullopt for a person without a target and for a
// month that ends before the first target starts. Of `periods` only those
// from the first target's start to the month's end count (in the month the
// target starts, Ist counts from that day, as Soll does).
std::optional<MonthFigures> FiguresOfMonth(const std::vector<WeeklyTarget>& targets,
                                           const Holidays& holidays,
                                           const std::vector<WorkPeriod>& periods,
                                           const CalendarMonth& month, const DateTime& now);

// The first target's start; nullopt without a target. Periods from here to
// the month's end are what FiguresOfMonth() needs.
std::optional<DateTime> FirstTargetStart(const std::vector<WeeklyTarget>& targets);

// "+02:30", "-01:15", "00:00": a difference or balance as hours and minutes.
std::string SignedHoursMinutes(std::int64_t minutes);

// "40", "38,5", "38,25": weekly hours as the firm writes them.
std::string WeeklyHoursText(std::int64_t weekly_minutes);

// The cells the payroll export adds per person: Soll, Ist, Differenz,
// Saldo in decimal hours with a decimal comma ("168,00", "-2,50"); four
// empty cells for a person without a target (or before it starts).
inline constexpr const char* kTargetCsvHeadings[] = {"Soll", "Ist", "Differenz", "Saldo"};
std::vector<std::string> TargetCsvCells(const std::optional<MonthFigures>& figures);

}  // namespace stempeluhr
