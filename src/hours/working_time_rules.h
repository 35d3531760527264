// The working-time rules (by default those of the German Working Hours Act,
// Arbeitszeitgesetz §§ 3-5) judged over one person's periods: the longest
// working day, the breaks a long day needs, the rest between two working
// days. The findings are hints for the person and the office, never a reason
// to refuse a clock event. Pure but for the process's zone rules: times are
// real elapsed time (store/local_time.h), so a night across a daylight-saving
// change counts the hour the clock skipped or repeated.
//
// A working day is the calendar day its periods start on, as the hours list
// groups them: a night shift belongs to the day it began.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hours/hours_list.h"
#include "store/date_time.h"

namespace stempeluhr {

// The limits, in minutes; the defaults are the Act's. A firm abroad or under
// a collective agreement sets its own (working_time_settings.h).
struct WorkingTimeLimits {
  std::int64_t max_day_minutes = 10 * 60;          // §3: at most 10 hours of work a day
  std::int64_t break_after_minutes = 6 * 60;       // §4: more than 6 hours need
  std::int64_t break_minutes = 30;                 //     30 minutes of breaks,
  std::int64_t long_break_after_minutes = 9 * 60;  //   more than 9 hours need
  std::int64_t long_break_minutes = 45;            //     45 minutes,
  std::int64_t break_block_minutes = 15;           //     in blocks of at least 15 minutes
  std::int64_t min_rest_minutes = 11 * 60;         // §5: 11 hours between two working days
  friend bool operator==(const WorkingTimeLimits&, const WorkingTimeLimits&) = default;
};

struct WorkingTimeFinding {
  enum class Rule { kLongDay, kShortBreak, kShortRest };
  Rule rule = Rule::kLongDay;
  DateTime day;      // the working day (time fields 0); a short rest is the later day's
  std::string mark;  // German, short: "Mehr als 10 Stunden", "Pause zu kurz (15 von 30
                     // Minuten)", "Ruhezeit 9:30 statt 11 Stunden"
  friend bool operator==(const WorkingTimeFinding&, const WorkingTimeFinding&) = default;
};

// Every finding over `periods` (any order), by day, oldest first; on one day
// in the order long day, short break, short rest. A day with a period that
// is still running or ends before it starts is not judged for its length and
// breaks (its end is not known), and no rest is measured from it. Gaps
// between a day's periods shorter than a break block do not count as break.
std::vector<WorkingTimeFinding> CheckWorkingTime(const std::vector<WorkPeriod>& periods,
                                                 const WorkingTimeLimits& limits);

// The first stored time a caller loads periods from, so that the rest before
// the first day of a range starting at `from` can be judged: the calendar day
// before it, 00:00. (A period of the day before that reaching past the
// range's start would have to last more than a day: "Gehen vergessen?".)
DateTime RulesRangeStart(const DateTime& from);

// The periods that start at or after `from`: those of a list's own range,
// when they were loaded from RulesRangeStart(from).
std::vector<WorkPeriod> PeriodsFrom(const std::vector<WorkPeriod>& periods, const DateTime& from);

// Puts the marks of `findings` beside the days of `list` they belong to and
// notes that the list was judged (HoursList::working_time_checked). Findings
// of days the list does not hold (the day before its range) are left out.
void AddWorkingTimeMarks(const std::vector<WorkingTimeFinding>& findings, HoursList& list);

}  // namespace stempeluhr
