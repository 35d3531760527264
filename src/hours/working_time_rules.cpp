#include "hours/working_time_rules.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "hours/time_text.h"
#include "store/local_time.h"

namespace stempeluhr {
namespace {

auto Key(const DateTime& value) {
  return std::tuple(value.year, value.month, value.day, value.hour, value.minute, value.second);
}

DateTime DayOf(const DateTime& value) { return {value.year, value.month, value.day, 0, 0, 0}; }

// "10" for whole hours, else "8:30": a limit as the marks name it.
std::string LimitHours(std::int64_t minutes) {
  std::string text = std::to_string(minutes / 60);
  if (minutes % 60 == 0) return text;
  return text + (minutes % 60 < 10 ? ":0" : ":") + std::to_string(minutes % 60);
}

// "9:30", "0:05": a measured time, the hours without a leading zero.
std::string MeasuredHours(std::int64_t minutes) {
  return std::to_string(minutes / 60) + (minutes % 60 < 10 ? ":0" : ":") +
         std::to_string(minutes % 60);
}

// One working day: what its periods add up to.
struct WorkingDay {
  DateTime day;
  DateTime start;               // the first period's start
  std::optional<DateTime> end;  // the latest end; none while one runs or is damaged
  std::int64_t worked_seconds = 0;
  std::int64_t break_seconds = 0;  // gaps of at least a break block
};

std::vector<WorkingDay> WorkingDays(std::vector<WorkPeriod> periods,
                                    const WorkingTimeLimits& limits) {
  std::stable_sort(periods.begin(), periods.end(),
                   [](const WorkPeriod& a, const WorkPeriod& b) { return Key(a.in) < Key(b.in); });
  std::vector<WorkingDay> days;
  bool judged = true;  // every period of days.back() so far has a sound end
  for (const WorkPeriod& period : periods) {
    if (days.empty() || !SameDay(days.back().day, period.in)) {
      days.push_back({DayOf(period.in), period.in, period.in, 0, 0});
      judged = true;
    }
    WorkingDay& day = days.back();
    const bool sound = period.out && ElapsedSeconds(period.in, *period.out) >= 0;
    if (!judged || !sound) {
      judged = false;
      day.end.reset();
      continue;
    }
    // The gap from the latest end so far: an overlapping period leaves none.
    const std::int64_t gap = ElapsedSeconds(*day.end, period.in);
    if (gap >= limits.break_block_minutes * 60) day.break_seconds += gap;
    day.worked_seconds += ElapsedSeconds(period.in, *period.out);
    if (ElapsedSeconds(*day.end, *period.out) > 0) day.end = period.out;
  }
  return days;
}

}  // namespace

std::vector<WorkingTimeFinding> CheckWorkingTime(const std::vector<WorkPeriod>& periods,
                                                 const WorkingTimeLimits& limits) {
  using Rule = WorkingTimeFinding::Rule;
  std::vector<WorkingTimeFinding> findings;
  const std::vector<WorkingDay> days = WorkingDays(periods, limits);
  for (std::size_t i = 0; i < days.size(); ++i) {
    const WorkingDay& day = days[i];
    if (day.end) {
      if (day.worked_seconds > limits.max_day_minutes * 60) {
        findings.push_back({Rule::kLongDay, day.day,
                            "Mehr als " + LimitHours(limits.max_day_minutes) + " Stunden"});
      }
      // The stricter requirement of the two that apply.
      std::int64_t needed = 0;
      if (day.worked_seconds > limits.break_after_minutes * 60) needed = limits.break_minutes;
      if (day.worked_seconds > limits.long_break_after_minutes * 60) {
        needed = std::max(needed, limits.long_break_minutes);
      }
      if (day.break_seconds < needed * 60) {
        findings.push_back({Rule::kShortBreak, day.day,
                            "Pause zu kurz (" + std::to_string(day.break_seconds / 60) + " von " +
                                std::to_string(needed) + " Minuten)"});
      }
    }
    if (i > 0 && days[i - 1].end) {
      // A previous day still at work when this one began had no rest at all.
      const std::int64_t rest =
          std::max<std::int64_t>(0, ElapsedSeconds(*days[i - 1].end, day.start));
      if (rest < limits.min_rest_minutes * 60) {
        findings.push_back({Rule::kShortRest, day.day,
                            "Ruhezeit " + MeasuredHours(rest / 60) + " statt " +
                                LimitHours(limits.min_rest_minutes) + " Stunden"});
      }
    }
  }
  return findings;
}

DateTime RulesRangeStart(const DateTime& from) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (from.day > 1) return {from.year, from.month, from.day - 1, 0, 0, 0};
  if (from.month == 1) return {from.year - 1, 12, 31, 0, 0, 0};
  const int year = from.year, month = from.month - 1;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return {year, month, month == 2 && leap ? 29 : kDays[month - 1], 0, 0, 0};
}

std::vector<WorkPeriod> PeriodsFrom(const std::vector<WorkPeriod>& periods, const DateTime& from) {
  std::vector<WorkPeriod> result;
  for (const WorkPeriod& period : periods) {
    if (Key(period.in) >= Key(from)) result.push_back(period);
  }
  return result;
}

void AddWorkingTimeMarks(const std::vector<WorkingTimeFinding>& findings, HoursList& list) {
  list.working_time_checked = true;
  for (const WorkingTimeFinding& finding : findings) {
    for (HoursDay& day : list.days) {
      if (SameDay(day.date, finding.day)) day.marks.push_back(finding.mark);
    }
  }
}

}  // namespace stempeluhr
