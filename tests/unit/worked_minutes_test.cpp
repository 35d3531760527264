/*
 * Tests WorkedMinutes, which turns a stored DateTime start and a std::time_t "now" into whole
 * minutes. The fixture sets the process time zone to Europe/Berlin in its constructor and clears
 * it in its destructor. Local builds the "now" values from wall-clock fields, so cases can cross
 * summer-time changes. The cases cover truncation to whole minutes, a start after now, night
 * shifts across both clock changes, and a missing start.
 */
#include "actions/worked_minutes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace stempeluhr {
namespace {

class WorkedMinutesTest : public ::testing::Test {
 protected:
  // German time rules, so the tests see a real change of summer time.
  WorkedMinutesTest() {
    setenv("TZ", "Europe/Berlin", 1);
    // tzset makes the C library read the new TZ, so mktime in Local already uses Berlin rules.
    tzset();
  }
  ~WorkedMinutesTest() override {
    // Removing TZ and calling tzset again means later tests in the process no longer use Berlin
    // rules.
    unsetenv("TZ");
    tzset();
  }

  static std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime work out whether summer time applies on that date; a fixed 0 or 1 would shift
    // the March and October times by an hour.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  }
};

// 119 seconds gives 1, so the count is truncated, not rounded; a start at 08:00 with now at 07:57
// gives 3, the size of the gap.
TEST_F(WorkedMinutesTest, WholeMinutesOfRealElapsedTime) {
  const DateTime start{2026, 3, 2, 8, 0, 0};
  static const struct {
    const char* name;
    std::time_t now;
    std::int64_t minutes;
  } kCases[] = {
      {"same second", Local(2026, 3, 2, 8, 0, 0), 0},
      {"119 seconds", Local(2026, 3, 2, 8, 1, 59), 1},
      {"120 seconds", Local(2026, 3, 2, 8, 2, 0), 2},
      {"a working day", Local(2026, 3, 2, 16, 30, 59), 510},
      {"start in the future", Local(2026, 3, 2, 7, 57, 0), 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WorkedMinutes(start, c.now), c.minutes);
  }
}

TEST_F(WorkedMinutesTest, NightShiftsAcrossSummerTimeChanges) {
  // 25 October 2026: 03:00 summer time becomes 02:00 winter time.
  EXPECT_EQ(WorkedMinutes(DateTime{2026, 10, 24, 22, 0, 0}, Local(2026, 10, 25, 6, 0, 0)), 9 * 60);
  // 29 March 2026: 02:00 winter time becomes 03:00 summer time.
  EXPECT_EQ(WorkedMinutes(DateTime{2026, 3, 28, 22, 0, 0}, Local(2026, 3, 29, 6, 0, 0)), 7 * 60);
}

TEST_F(WorkedMinutesTest, NoStartCountsFromTheOldOrigin) {
  const std::time_t now = Local(2026, 12, 16, 12, 0, 0);
  // A missing start counts the same as a start at 30.12.1899 00:00.
  EXPECT_EQ(WorkedMinutes(std::nullopt, now), WorkedMinutes(DateTime{1899, 12, 30, 0, 0, 0}, now));
  EXPECT_GT(WorkedMinutes(std::nullopt, now), 126LL * 365 * 24 * 60);
}

}  // namespace
}  // namespace stempeluhr
