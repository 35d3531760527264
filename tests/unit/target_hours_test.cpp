// Target hours and the balance against them, worked out by hand on a
// calendar: a target that starts mid-month, a change from 40 to 30 hours
// mid-month, Easter's two holidays on working days, the months before the
// target and after the last period, and a person without a target.
#include "hours/target_hours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_time_zone.h"

namespace stempeluhr {
namespace {

DateTime Day(int year, int month, int day) { return {year, month, day, 0, 0, 0}; }

WorkPeriod P(const std::string& in, const std::string& out) {
  WorkPeriod period;
  period.in = *ParseDateTime(in);
  period.out = ParseDateTime(out);
  return period;
}

// 40 hours from Monday 16 March 2026, 30 from Wednesday 15 April.
const std::vector<WeeklyTarget> kTargets = {{Day(2026, 4, 15), 30 * 60},
                                            {Day(2026, 3, 16), 40 * 60}};

Holidays Easter2026() {
  Holidays holidays;
  holidays.Add(Day(2026, 4, 3), "Karfreitag");
  holidays.Add(Day(2026, 4, 6), "Ostermontag");
  return holidays;
}

const std::vector<WorkPeriod> kPeriods = {
    P("2026-03-10 08:00:00", "2026-03-10 16:00:00"),  // before the target: not counted
    P("2026-03-16 08:00:00", "2026-03-16 17:00:00"),  // 9:00
    P("2026-03-17 08:00:00", "2026-03-17 12:00:00"),  // 4:00
    P("2026-04-03 08:00:00", "2026-04-03 10:00:00"),  // 2:00 on Good Friday: Ist, no Soll
    P("2026-04-15 07:00:00", "2026-04-15 15:30:00"),  // 8:30
};

class TargetHoursTest : public testing::ProcessTimeZoneTest {
 protected:
  void SetUp() override {
    ProcessTimeZoneTest::SetUp();
    Use("Europe/Berlin");
  }
};

TEST_F(TargetHoursTest, FiguresOfMonths) {
  const struct {
    const char* what;
    std::vector<WeeklyTarget> targets;
    CalendarMonth month;
    std::optional<MonthFigures> figures;
  } kCases[] = {
      {"no target", {}, {2026, 4}, std::nullopt},
      {"the month before the target starts", kTargets, {2026, 2}, std::nullopt},
      // 12 working days from the 16th (16-20, 23-27, 30, 31) at 8 hours:
      // 96:00; Ist from the 16th 13:00.
      {"the target starts mid-month",
       kTargets,
       {2026, 3},
       MonthFigures{96 * 60, 13 * 60, -83 * 60, -83 * 60, Day(2026, 3, 16)}},
      // 22 weekdays less Karfreitag (3rd) and Ostermontag (6th); 1-14: 1, 2,
      // 7-10, 13, 14 at 8 hours = 64:00; 15-30: 15-17, 20-24, 27-30 at 6
      // hours = 72:00. Ist 2:00 + 8:30. Balance -83:00 - 125:30.
      {"a change mid-month and two holidays",
       kTargets,
       {2026, 4},
       MonthFigures{136 * 60, 630, 630 - 136 * 60, -83 * 60 + 630 - 136 * 60, Day(2026, 3, 16)}},
      // 21 weekdays at 6 hours, nothing worked.
      {"a month without periods",
       kTargets,
       {2026, 5},
       MonthFigures{126 * 60, 0, -126 * 60, -83 * 60 + 630 - 136 * 60 - 126 * 60,
                    Day(2026, 3, 16)}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto figures = FiguresOfMonth(c.targets, Easter2026(), kPeriods, c.month,
                                        *ParseDateTime("2026-12-17 12:00:00"));
    EXPECT_EQ(figures, c.figures);
  }
}

TEST(TargetHours, SollOfAMonth) {
  const struct {
    const char* what;
    std::vector<WeeklyTarget> targets;
    CalendarMonth month;
    std::int64_t minutes;
  } kCases[] = {
      {"the holidays have no Soll", {{Day(2026, 1, 1), 40 * 60}}, {2026, 4}, 20 * 8 * 60},
      {"38,5 hours: 7:42 a day", {{Day(2026, 1, 1), 2310}}, {2026, 5}, 21 * 462},
      // Two days (Monday 30 and Tuesday 31 March) of 2402/5 minutes: 960.8.
      {"fifths are rounded once", {{Day(2026, 3, 30), 2402}}, {2026, 3}, 961},
      {"a target of nothing", {{Day(2026, 1, 1), 0}}, {2026, 4}, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TargetMinutes(c.targets, Easter2026(), c.month), c.minutes) << c.what;
  }
}

TEST_F(TargetHoursTest, IstIsTheHoursListsTotal) {
  // The night of the clock change counts its real 7 hours, and a running
  // period counts up to now, as the list counts them.
  const std::vector<WorkPeriod> periods = {P("2026-03-28 22:00:00", "2026-03-29 06:00:00"),
                                           P("2026-04-01 08:00:00", "")};
  const auto worked = WorkedMinutesByMonth(periods, *ParseDateTime("2026-04-01 09:30:00"));
  EXPECT_EQ(worked.at({2026, 3}), 7 * 60);
  EXPECT_EQ(worked.at({2026, 4}), 90);
}

TEST(TargetHours, Texts) {
  EXPECT_EQ(SignedHoursMinutes(150), "+02:30");
  EXPECT_EQ(SignedHoursMinutes(-75), "-01:15");
  EXPECT_EQ(SignedHoursMinutes(0), "00:00");
  EXPECT_EQ(WeeklyHoursText(2400), "40");
  EXPECT_EQ(WeeklyHoursText(2310), "38,5");
  EXPECT_EQ(WeeklyHoursText(435), "7,25");
  EXPECT_EQ(TargetCsvCells(MonthFigures{8160, 630, -7530, -12510, Day(2026, 3, 16)}),
            (std::vector<std::string>{"136,00", "10,50", "-125,50", "-208,50"}));
  EXPECT_EQ(TargetCsvCells(std::nullopt), (std::vector<std::string>{"", "", "", ""}));
}

}  // namespace
}  // namespace stempeluhr
