// The hours list of the mail and the page: grouping by start day, real
// durations across midnight and daylight-saving changes, running periods,
// stored minutes that disagree, rounding that adds up, the forgotten-clock-out
// mark, the exact CSV a German spreadsheet program receives, the page's HTML,
// and the calendar months the lists are chosen by.
#include "hours/hours_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "hours/calendar_month.h"
#include "hours/hours_html.h"
#include "hours/report_period.h"
#include "hours/time_text.h"

namespace stempeluhr {
namespace {

DateTime At(int year, int month, int day, int hour, int minute) {
  return DateTime{year, month, day, hour, minute, 0};
}

// Fixes TZ to Europe/Berlin for each test, so the conversions between DateTime and time_t follow
// known daylight-saving rules. Afterwards it puts back the earlier value, or removes TZ if it was
// absent. tzset must follow each change, or the C library keeps using the zone it read before.
class HoursListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // had_tz_ keeps an absent TZ apart from an empty one, so TearDown can unset it rather than set
    // it to "".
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
  // The periods are out of order on purpose, since BuildHoursList must sort them by start. The
  // running period has no end and 0 stored minutes.
  return {
      {At(2025, 10, 28, 8, 0), std::nullopt, 0},  // still running
      {At(2025, 10, 24, 17, 0), At(2025, 10, 24, 18, 15), 75},
      {At(2025, 10, 24, 8, 0), At(2025, 10, 24, 16, 30), 510},
      {At(2025, 10, 25, 22, 0), At(2025, 10, 26, 6, 0), 480},  // DST night, mins off by 60
      {At(2025, 10, 27, 23, 30), At(2025, 10, 28, 1, 0), 91},  // across midnight, 1 min off
  };
}
// With this moment, the period running since 08:00 counts 135 minutes.
const DateTime kNow = At(2025, 10, 28, 10, 15);

TEST_F(HoursListTest, GroupsByStartDayWithRealDurations) {
  const HoursList list = BuildHoursList(OctoberFixture(), kNow);
  ASSERT_EQ(list.days.size(), 4u);
  EXPECT_EQ(GermanDate(list.days[0].date), "24.10.2025");
  EXPECT_EQ(list.days[0].minutes, 510 + 75);
  EXPECT_EQ(list.days[0].lines[0].minutes, 510);  // sorted by start
  EXPECT_EQ(GermanDate(list.days[1].date), "25.10.2025");
  // The real 540 minutes count, not the stored 480. Because the two differ by 60, the stored value
  // is kept for display.
  EXPECT_EQ(list.days[1].minutes, 540);
  ASSERT_TRUE(list.days[1].lines[0].stored_mins.has_value());
  EXPECT_EQ(*list.days[1].lines[0].stored_mins, 480);
  EXPECT_EQ(list.days[2].minutes, 90);  // counts on the 27th, where it started
  EXPECT_FALSE(list.days[2].lines[0].stored_mins.has_value()) << "1 minute is tolerated";
  EXPECT_TRUE(list.days[3].lines[0].running);
  EXPECT_EQ(list.days[3].minutes, 135);
  // 1350 minutes in all, which the text shows as 22:30.
  EXPECT_EQ(list.total_minutes, 510 + 75 + 540 + 90 + 135);
  EXPECT_TRUE(list.has_running);
  EXPECT_TRUE(list.has_disagreement);
}

TEST_F(HoursListTest, TextShowsLinesDaySumsAndTotal) {
  // A period that ends on another day shows that day's date before the end time. A stored value
  // that differs gets a remark, and a running period gets "läuft" in place of an end.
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

TEST_F(HoursListTest, CsvHoldsOnePeriodPerRowForGermanSpreadsheets) {
  // Fields are split by semicolons, hours use a decimal comma, and rows end in CRLF. There is one
  // row per period with no day sums. The DST night counts its real 540 minutes.
  const std::string csv = HoursListCsv(BuildHoursList(OctoberFixture(), kNow));
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "Datum;Kommen;Gehen;Minuten;Stunden\r\n"
            "24.10.2025;08:00;16:30;510;8,50\r\n"
            "24.10.2025;17:00;18:15;75;1,25\r\n"
            "25.10.2025;22:00;26.10.2025 06:00;540;9,00\r\n"
            "27.10.2025;23:30;28.10.2025 01:00;90;1,50\r\n"
            "28.10.2025;08:00;läuft;135;2,25\r\n");
}

// Sums of the CSV's "Minuten" and "Stunden" columns, as a spreadsheet makes them.
std::pair<std::int64_t, std::int64_t> CsvColumnSums(const std::string& csv) {
  // Splits each row after the header at its semicolons, up to the row's CRLF. It adds the fourth
  // field as minutes and turns the fifth into hundredths: "8,50" gives 8*100+50 = 850.
  std::int64_t minutes = 0, hundredths = 0;
  std::size_t pos = csv.find("\r\n") + 2;  // after the header
  while (pos < csv.size()) {
    const std::size_t end = csv.find("\r\n", pos);
    std::vector<std::string> fields;
    std::size_t start = pos;
    for (std::size_t semi; (semi = csv.find(';', start)) < end; start = semi + 1) {
      fields.push_back(csv.substr(start, semi - start));
    }
    fields.push_back(csv.substr(start, end - start));
    EXPECT_EQ(fields.size(), 5u) << csv.substr(pos, end - pos);
    minutes += std::stoll(fields[3]);
    const std::string& decimal = fields[4];
    const std::size_t comma = decimal.find(',');
    hundredths +=
        std::stoll(decimal.substr(0, comma)) * 100 + std::stoll(decimal.substr(comma + 1));
    pos = end + 2;
  }
  return {minutes, hundredths};
}

// Durations in seconds, all on one day from 08:00 with a minute between them.
HoursList ListOfDurations(const std::vector<int>& seconds) {
  std::vector<WorkPeriod> periods;
  // Lengths are added in time_t seconds, so each period lasts exactly the given number of seconds.
  // Its stored minutes are the truncated length/60. The moment used as now lies weeks later, so no
  // period is running.
  std::time_t start = LocalTimeOf(At(2025, 11, 3, 8, 0));
  for (int length : seconds) {
    periods.push_back({LocalDateTime(start), LocalDateTime(start + length), length / 60});
    start += length + 60;
  }
  return BuildHoursList(periods, At(2025, 11, 30, 0, 0));
}

TEST_F(HoursListTest, RealSecondsAreRoundedOnceAndTheLinesAddUp) {
  static const struct {
    const char* what;
    std::vector<int> seconds;
    std::vector<std::int64_t> line_minutes;
    std::int64_t total_minutes;
    const char* total_decimal;
  } kCases[] = {
      // 11:12 in all: three lines of 3 min 44 s once showed 00:03 each (00:09).
      {"three short periods", {224, 224, 224}, {4, 3, 4}, 11, "0,18"},
      // Three times 0,33 would make 0,99 in the "Stunden" column.
      {"thirds of an hour", {1200, 1200, 1200}, {20, 20, 20}, 60, "1,00"},
      {"half a minute rounds up", {30}, {1}, 1, "0,02"},
      {"29 s alone is nothing", {29}, {0}, 0, "0,00"},
      {"29 s and 31 s make a minute", {29, 31}, {0, 1}, 1, "0,02"},
      {"whole minutes stay as they are", {28800, 1800}, {480, 30}, 510, "8,50"},
      {"a day of odd seconds", {14399, 14401, 59}, {240, 240, 1}, 481, "8,02"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const HoursList list = ListOfDurations(c.seconds);
    std::vector<std::int64_t> line_minutes;
    for (const HoursDay& day : list.days) {
      for (const HoursLine& line : day.lines) line_minutes.push_back(line.minutes);
    }
    EXPECT_EQ(line_minutes, c.line_minutes);
    EXPECT_EQ(list.total_minutes, c.total_minutes);
    EXPECT_EQ(HundredthsText(list.total_hundredths), c.total_decimal);
    // The hundredths total must equal DecimalHours of the total minutes. The CSV's columns, summed
    // per row, must equal both totals.
    EXPECT_EQ(HundredthsText(list.total_hundredths), DecimalHours(list.total_minutes));
    ASSERT_EQ(list.days.size(), 1u);
    EXPECT_EQ(list.days[0].minutes, list.total_minutes);
    EXPECT_EQ(CsvColumnSums(HoursListCsv(list)),
              std::make_pair(list.total_minutes, list.total_hundredths));
  }
}

// RoundedStep(before, amount, unit) rounds before+amount and before each to whole units, halves
// up, and returns the difference. For {89, 1, 60}: 90/60 = 1.5 rounds to 2 and 89/60 to 1, so the
// step is 1. For {2000, 2000, 60}: 67 minus 33 is 34.
TEST(RoundedStepTest, StepsOfARunningSum) {
  static const struct {
    std::int64_t before, amount, unit, step;
  } kCases[] = {
      {0, 29, 60, 0},    {0, 30, 60, 1},       {29, 1, 60, 1}, {30, 29, 60, 0},
      {0, 2000, 60, 33}, {2000, 2000, 60, 34}, {0, 0, 60, 0},  {89, 1, 60, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.amount));
    EXPECT_EQ(RoundedStep(c.before, c.amount, c.unit), c.step);
  }
}

// A finished period is marked only when it is really longer than 12 hours, so exactly 12 hours is
// not. A running one is marked when it passes 12 hours or when now lies past its start day.
// "running after its day" has run only 2.5 hours.
TEST_F(HoursListTest, ForgottenClockOutIsMarked) {
  static const struct {
    const char* what;
    DateTime in;
    std::optional<DateTime> out;
    DateTime now;
    bool forgotten;
  } kCases[] = {
      {"exactly 12 hours", At(2025, 11, 3, 8, 0), At(2025, 11, 3, 20, 0), At(2025, 11, 5, 0, 0),
       false},
      {"a minute more", At(2025, 11, 3, 8, 0), At(2025, 11, 3, 20, 1), At(2025, 11, 5, 0, 0), true},
      {"night shift", At(2025, 11, 3, 22, 0), At(2025, 11, 4, 6, 0), At(2025, 11, 5, 0, 0), false},
      // 11:30 on the wall clock, 12:30 really: the clocks went back an hour.
      {"longer than it looks", At(2025, 10, 25, 20, 0), At(2025, 10, 26, 7, 30),
       At(2025, 11, 5, 0, 0), true},
      {"running today", At(2025, 11, 3, 8, 0), std::nullopt, At(2025, 11, 3, 19, 0), false},
      {"running over 12 hours today", At(2025, 11, 3, 6, 0), std::nullopt, At(2025, 11, 3, 18, 30),
       true},
      {"running after its day", At(2025, 11, 3, 22, 0), std::nullopt, At(2025, 11, 4, 0, 30), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const HoursList list = BuildHoursList({{c.in, c.out, 0}}, c.now);
    EXPECT_EQ(list.days[0].lines[0].forgotten, c.forgotten);
    EXPECT_EQ(list.has_forgotten, c.forgotten);
    const std::string text = HoursListText(list);
    // In the text the mark sits on a line of its own, indented like the day sums. In the page it
    // is a row spanning all four columns.
    const std::string mark_line =
        "\n            Gehen vergessen? Bitte melden Sie sich bei der Verwaltung.\n";
    EXPECT_EQ(text.find(mark_line) != std::string::npos, c.forgotten) << text;
    const std::string html = HoursListHtml(list, "November 2025");
    EXPECT_EQ(
        html.find("<tr class=\"mark\"><td colspan=\"4\"><strong>Gehen vergessen? Bitte "
                  "melden Sie sich bei der Verwaltung.</strong></td></tr>") != std::string::npos,
        c.forgotten)
        << html;
  }
}

TEST_F(HoursListTest, PageShowsLinesDaySumsTotalAndEscapes) {
  // The title holds angle brackets to check that the caption escapes them.
  const std::string html = HoursListHtml(BuildHoursList(OctoberFixture(), kNow), "<Oktober> 2025");
  for (const char* part : {
           "<caption>Zeiten im &lt;Oktober&gt; 2025</caption>",
           "<tr><td>24.10.2025</td><td>08:00</td><td>16:30</td><td>08:30</td></tr>\n",
           "<tr class=\"sum\"><th scope=\"row\" colspan=\"3\">Summe 24.10.2025</th>"
           "<td>09:45</td></tr>",
           "<td>26.10.2025 06:00</td><td>09:00</td></tr>\n"
           "<tr class=\"remark\"><td colspan=\"4\">gespeichert: 480 Min.</td></tr>",
           "<tr class=\"running\"><td>28.10.2025</td><td>08:00</td><td>läuft</td><td>02:15</td>",
           "<p class=\"total\">Gesamt: <strong>22:30</strong> (22,50 Stunden)</p>",
       }) {
    EXPECT_NE(html.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << html;
  }
  // An empty list yields only a message paragraph with the title, and no table.
  EXPECT_EQ(HoursListHtml(BuildHoursList({}, kNow), "März 2026"),
            "<p class=\"message\">Für März 2026 sind keine Zeiten erfasst.</p>\n");
}

// ElapsedSeconds counts real seconds in the local zone. The night the clocks jump ahead lasts 7
// hours, and an end before the start gives a negative count instead of zero.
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
  // The text says so in words, while the CSV keeps its header row.
  EXPECT_EQ(HoursListText(empty), "Für diesen Zeitraum sind keine Zeiten erfasst.\n");
  EXPECT_EQ(HoursListCsv(empty),
            "\xEF\xBB\xBF"
            "Datum;Kommen;Gehen;Minuten;Stunden\r\n");
}

// Hours are zero-padded to two digits but may grow to three, as in 100:00. Decimal hours round to
// hundredths: 1 minute is 0.0167, shown as 0,02, and 50 minutes is 0.833, shown as 0,83. The minus
// sign carries into both forms.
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

// "1" is the month of now, "2" is that month and the one before, and "3" is all months with no
// bounds. until is the exclusive first of the following month, even across a year. Any other text
// is refused, including a trailing blank or a leading zero. A title names the year once when both
// months share it.
TEST(ReportPeriodTest, PeriodTexts) {
  static const struct {
    const char* text;
    DateTime now;
    bool known;
    std::optional<DateTime> from, until;
    const char* title;
  } kCases[] = {
      {"1", At(2025, 1, 15, 9, 0), true, At(2025, 1, 1, 0, 0), At(2025, 2, 1, 0, 0), "Januar 2025"},
      {"2", At(2025, 1, 15, 9, 0), true, At(2024, 12, 1, 0, 0), At(2025, 2, 1, 0, 0),
       "Dezember 2024 und Januar 2025"},
      {"2", At(2025, 3, 1, 0, 0), true, At(2025, 2, 1, 0, 0), At(2025, 4, 1, 0, 0),
       "Februar und März 2025"},
      {"1", At(2025, 12, 31, 23, 59), true, At(2025, 12, 1, 0, 0), At(2026, 1, 1, 0, 0),
       "Dezember 2025"},
      {"3", At(2025, 3, 1, 0, 0), true, std::nullopt, std::nullopt, "alle Monate"},
      {"", At(2025, 3, 1, 0, 0), false, std::nullopt, std::nullopt, ""},
      {"4", At(2025, 3, 1, 0, 0), false, std::nullopt, std::nullopt, ""},
      {"1 ", At(2025, 3, 1, 0, 0), false, std::nullopt, std::nullopt, ""},
      {"01", At(2025, 3, 1, 0, 0), false, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("period \"") + c.text + "\"");
    const auto period = ReportPeriodFor(c.text, c.now);
    ASSERT_EQ(period.has_value(), c.known);
    if (!period) continue;
    EXPECT_EQ(period->title, c.title);
    EXPECT_EQ(period->from, c.from);
    EXPECT_EQ(period->until, c.until);
  }
}

TEST(CalendarMonthTest, ParameterIsExactlyYearAndMonth) {
  static const struct {
    const char* text;
    std::optional<CalendarMonth> month;
  } kCases[] = {
      {"2026-11", CalendarMonth{2026, 11}},
      {"2026-01", CalendarMonth{2026, 1}},
      {"1000-01", CalendarMonth{1000, 1}},   // the first DATETIME year
      {"9998-12", CalendarMonth{9998, 12}},  // its end is still a DATETIME
      {"9999-01", std::nullopt},
      {"0999-12", std::nullopt},
      {"2026-13", std::nullopt},
      {"2026-00", std::nullopt},
      {"2026-1", std::nullopt},
      {"26-11", std::nullopt},
      {" 2026-11", std::nullopt},
      {"2026-11 ", std::nullopt},
      {"+026-11", std::nullopt},
      {"2026-+1", std::nullopt},
      {"2026/11", std::nullopt},
      {"2026-11-01", std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBC\x92"
       "026-11",
       std::nullopt},  // a full-width digit
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // Only exactly four digits, a hyphen and two digits are taken, with the month from 01 to 12
    // and the year from 1000 to 9998. MonthParameter gives back the very text parsed.
    EXPECT_EQ(ParseCalendarMonth(c.text), c.month);
    if (c.month) {
      EXPECT_EQ(MonthParameter(*c.month), c.text);
    }
  }
}

// MonthEnd is the first moment of the next month, and PreviousMonth and NextMonth roll over the
// year. MonthOf of any day within the month returns that month.
TEST(CalendarMonthTest, BoundsNeighboursAndTitles) {
  static const struct {
    CalendarMonth month;
    DateTime start, end;
    const char* previous;
    const char* next;
    const char* title;
  } kCases[] = {
      {{2026, 11},
       At(2026, 11, 1, 0, 0),
       At(2026, 12, 1, 0, 0),
       "2026-10",
       "2026-12",
       "November 2026"},
      {{2026, 12},
       At(2026, 12, 1, 0, 0),
       At(2027, 1, 1, 0, 0),
       "2026-11",
       "2027-01",
       "Dezember 2026"},
      {{2026, 1}, At(2026, 1, 1, 0, 0), At(2026, 2, 1, 0, 0), "2025-12", "2026-02", "Januar 2026"},
      {{2024, 2}, At(2024, 2, 1, 0, 0), At(2024, 3, 1, 0, 0), "2024-01", "2024-03", "Februar 2024"},
      {{2026, 3}, At(2026, 3, 1, 0, 0), At(2026, 4, 1, 0, 0), "2026-02", "2026-04", "März 2026"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(MonthStart(c.month), c.start);
    EXPECT_EQ(MonthEnd(c.month), c.end);
    EXPECT_EQ(MonthParameter(PreviousMonth(c.month)), c.previous);
    EXPECT_EQ(MonthParameter(NextMonth(c.month)), c.next);
    EXPECT_EQ(MonthTitle(c.month), c.title);
    EXPECT_EQ(MonthOf(At(c.month.year, c.month.month, 15, 12, 0)), c.month);
  }
}

}  // namespace
}  // namespace stempeluhr
