// The hours list of the mail: grouping by start day, real durations across
// midnight and daylight-saving changes, running periods, stored minutes that
// disagree, and the exact CSV a German spreadsheet program receives.
#include "hours/hours_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "hours/report_period.h"
#include "hours/time_text.h"

namespace stempeluhr {
namespace {

DateTime At(int year, int month, int day, int hour, int minute) {
  return DateTime{year, month, day, hour, minute, 0};
}

class HoursListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    old_tz_ = old ? old : "";
    had_tz_ = old != nullptr;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz_) {
      setenv("TZ", old_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string old_tz_;
  bool had_tz_ = false;
};

// Summer time ends on Sunday 26.10.2025 at 03:00 (clocks go back to 02:00):
// the night 25./26.10. 22:00-06:00 lasts nine hours, not eight.
std::vector<WorkPeriod> OctoberFixture() {
  return {
      {At(2025, 10, 28, 8, 0), std::nullopt, 0},  // still running
      {At(2025, 10, 24, 17, 0), At(2025, 10, 24, 18, 15), 75},
      {At(2025, 10, 24, 8, 0), At(2025, 10, 24, 16, 30), 510},
      {At(2025, 10, 25, 22, 0), At(2025, 10, 26, 6, 0), 480},  // DST night, mins off by 60
      {At(2025, 10, 27, 23, 30), At(2025, 10, 28, 1, 0), 91},  // across midnight, 1 min off
  };
}
const DateTime kNow = At(2025, 10, 28, 10, 15);

TEST_F(HoursListTest, GroupsByStartDayWithRealDurations) {
  const HoursList list = BuildHoursList(OctoberFixture(), kNow);
  ASSERT_EQ(list.days.size(), 4u);
  EXPECT_EQ(GermanDate(list.days[0].date), "24.10.2025");
  EXPECT_EQ(list.days[0].minutes, 510 + 75);
  EXPECT_EQ(list.days[0].lines[0].minutes, 510);  // sorted by start
  EXPECT_EQ(GermanDate(list.days[1].date), "25.10.2025");
  EXPECT_EQ(list.days[1].minutes, 540);
  ASSERT_TRUE(list.days[1].lines[0].stored_mins.has_value());
  EXPECT_EQ(*list.days[1].lines[0].stored_mins, 480);
  EXPECT_EQ(list.days[2].minutes, 90);  // counts on the 27th, where it started
  EXPECT_FALSE(list.days[2].lines[0].stored_mins.has_value()) << "1 minute is tolerated";
  EXPECT_TRUE(list.days[3].lines[0].running);
  EXPECT_EQ(list.days[3].minutes, 135);
  EXPECT_EQ(list.total_minutes, 510 + 75 + 540 + 90 + 135);
  EXPECT_TRUE(list.has_running);
  EXPECT_TRUE(list.has_disagreement);
}

TEST_F(HoursListTest, TextShowsLinesDaySumsAndTotal) {
  const std::string text = HoursListText(BuildHoursList(OctoberFixture(), kNow));
  EXPECT_EQ(text,
            "Datum       Kommen  Gehen             Dauer\n"
            "24.10.2025  08:00   16:30             08:30\n"
            "24.10.2025  17:00   18:15             01:15\n"
            "            Summe 24.10.2025          09:45\n"
            "\n"
            "25.10.2025  22:00   26.10.2025 06:00  09:00  (gespeichert: 480 Min.)\n"
            "            Summe 25.10.2025          09:00\n"
            "\n"
            "27.10.2025  23:30   28.10.2025 01:00  01:30\n"
            "            Summe 27.10.2025          01:30\n"
            "\n"
            "28.10.2025  08:00   läuft             02:15  (läuft, bis jetzt gerechnet)\n"
            "            Summe 28.10.2025          02:15\n"
            "\n"
            "Gesamt                                22:30 (22,50 Stunden)\n");
}

TEST_F(HoursListTest, CsvForGermanSpreadsheets) {
  const std::string csv = HoursListCsv(BuildHoursList(OctoberFixture(), kNow));
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "Datum;Kommen;Gehen;Dauer;Stunden;Bemerkung\r\n"
            "24.10.2025;08:00;16:30;08:30;8,50;\r\n"
            "24.10.2025;17:00;18:15;01:15;1,25;\r\n"
            "24.10.2025;;;09:45;9,75;Summe des Tages\r\n"
            "25.10.2025;22:00;26.10.2025 06:00;09:00;9,00;gespeichert: 480 Min.\r\n"
            "25.10.2025;;;09:00;9,00;Summe des Tages\r\n"
            "27.10.2025;23:30;28.10.2025 01:00;01:30;1,50;\r\n"
            "27.10.2025;;;01:30;1,50;Summe des Tages\r\n"
            "28.10.2025;08:00;läuft;02:15;2,25;läuft, bis jetzt gerechnet\r\n"
            "28.10.2025;;;02:15;2,25;Summe des Tages\r\n"
            ";;;22:30;22,50;Gesamt\r\n");
}

TEST_F(HoursListTest, ElapsedTimeFollowsZoneRules) {
  static const struct {
    const char* what;
    DateTime from, to;
    std::int64_t seconds;
  } kCases[] = {
      {"summer time begins (hour skipped)", At(2025, 3, 29, 22, 0), At(2025, 3, 30, 6, 0),
       7 * 3600},
      {"summer time ends (hour repeated)", At(2025, 10, 25, 22, 0), At(2025, 10, 26, 6, 0),
       9 * 3600},
      {"ordinary night", At(2025, 11, 1, 22, 0), At(2025, 11, 2, 6, 0), 8 * 3600},
      {"across the year", At(2025, 12, 31, 23, 0), At(2026, 1, 1, 1, 30), 9000},
      {"backwards", At(2025, 5, 2, 10, 0), At(2025, 5, 2, 9, 0), -3600},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ElapsedSeconds(c.from, c.to), c.seconds);
  }
}

TEST_F(HoursListTest, DamagedAndEmptyLists) {
  // A row whose outTime lies before its inTime counts 0 and says so.
  const HoursList damaged =
      BuildHoursList({{At(2025, 5, 2, 10, 0), At(2025, 5, 2, 9, 0), 0}}, kNow);
  EXPECT_TRUE(damaged.days[0].lines[0].out_before_in);
  EXPECT_EQ(damaged.total_minutes, 0);
  EXPECT_NE(HoursListText(damaged).find("(Gehen vor Kommen, als 0 gerechnet)"), std::string::npos);

  const HoursList empty = BuildHoursList({}, kNow);
  EXPECT_EQ(HoursListText(empty), "Für diesen Zeitraum sind keine Zeiten erfasst.\n");
  EXPECT_EQ(HoursListCsv(empty),
            "\xEF\xBB\xBF"
            "Datum;Kommen;Gehen;Dauer;Stunden;Bemerkung\r\n;;;00:00;0,00;Gesamt\r\n");
}

TEST(HoursFormatTest, MinutesAsClockAndDecimal) {
  static const struct {
    std::int64_t minutes;
    const char* clock;
    const char* decimal;
  } kCases[] = {
      {0, "00:00", "0,00"},     {1, "00:01", "0,02"},   {20, "00:20", "0,33"},
      {50, "00:50", "0,83"},    {510, "08:30", "8,50"}, {6000, "100:00", "100,00"},
      {-90, "-01:30", "-1,50"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(HoursMinutes(c.minutes), c.clock);
    EXPECT_EQ(DecimalHours(c.minutes), c.decimal);
  }
}

TEST(ReportPeriodTest, PeriodTexts) {
  static const struct {
    const char* text;
    DateTime now;
    bool known;
    std::optional<DateTime> from;
    const char* title;
  } kCases[] = {
      {"1", At(2025, 1, 15, 9, 0), true, At(2025, 1, 1, 0, 0), "Januar 2025"},
      {"2", At(2025, 1, 15, 9, 0), true, At(2024, 12, 1, 0, 0), "Dezember 2024 und Januar 2025"},
      {"2", At(2025, 3, 1, 0, 0), true, At(2025, 2, 1, 0, 0), "Februar und März 2025"},
      {"3", At(2025, 3, 1, 0, 0), true, std::nullopt, "alle Monate"},
      {"", At(2025, 3, 1, 0, 0), false, std::nullopt, ""},
      {"4", At(2025, 3, 1, 0, 0), false, std::nullopt, ""},
      {"1 ", At(2025, 3, 1, 0, 0), false, std::nullopt, ""},
      {"01", At(2025, 3, 1, 0, 0), false, std::nullopt, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("period \"") + c.text + "\"");
    const auto period = ReportPeriodFor(c.text, c.now);
    ASSERT_EQ(period.has_value(), c.known);
    if (!period) continue;
    EXPECT_EQ(period->title, c.title);
    ASSERT_EQ(period->from.has_value(), c.from.has_value());
    if (c.from) {
      EXPECT_EQ(GermanDate(*period->from) + " " + ClockTime(*period->from),
                GermanDate(*c.from) + " 00:00");
    }
  }
}

}  // namespace
}  // namespace stempeluhr
