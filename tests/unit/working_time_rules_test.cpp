// The working-time rules over a person's periods: each limit exactly and one
// minute past it, breaks just under and at a break block, night shifts,
// daylight-saving changes between two days, days that cannot be judged, the
// firm's own limits and their settings, and the marks in the hours list's
// text, CSV and page.
#include "hours/working_time_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hours/hours_html.h"
#include "hours/time_text.h"
#include "hours/working_time_settings.h"
#include "support/process_time_zone.h"

namespace stempeluhr {
namespace {

// "2026-11-02 08:00" -> the stored value.
DateTime T(const std::string& text) {
  // A bad text records a test failure but still returns a default DateTime, so the case goes on
  // and fails on its expected marks.
  auto value = ParseDateTime(text + ":00");
  EXPECT_TRUE(value) << text;
  return value.value_or(DateTime{});
}

// A closed period; an empty `out` is one still running.
WorkPeriod P(const std::string& in, const std::string& out) {
  WorkPeriod period;
  period.in = T(in);
  // An empty out leaves period.out unset, which the rules treat as a period still running.
  if (!out.empty()) period.out = T(out);
  return period;
}

// The findings as "dd.mm.yyyy mark", as a reader of the list meets them.
std::vector<std::string> Marks(const std::vector<WorkPeriod>& periods,
                               const WorkingTimeLimits& limits = {}) {
  std::vector<std::string> marks;
  // Each finding carries its day and mark text; the mark text gets the day in German date form in
  // front, in the order CheckWorkingTime returns the findings.
  for (const WorkingTimeFinding& finding : CheckWorkingTime(periods, limits)) {
    marks.push_back(GermanDate(finding.day) + " " + finding.mark);
  }
  return marks;
}

// The base fixture owns the process time zone; the daylight-saving cases below depend on Berlin
// rules being in force.
class WorkingTimeRulesTest : public testing::ProcessTimeZoneTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so Use works on a fixture that is already prepared.
    ProcessTimeZoneTest::SetUp();
    Use("Europe/Berlin");
  }
};

// Worked traces: 07:00-12:00 plus 12:45-17:46 is 300 + 301 = 601 minutes, one past 600. Only gaps
// of at least the 15-minute block count as break, so the 14-minute gap is dropped and 15 of 30
// remains. Rest from 19:00 to 05:00 across 25.10 is 10 wall-clock hours but 11 real ones. An
// overlap (work until 09:00, next start 08:00) shows as rest 0:00. A day's findings come in the
// order length, break, rest.
TEST_F(WorkingTimeRulesTest, TheActsLimits) {
  static const struct {
    const char* what;
    std::vector<WorkPeriod> periods;
    std::vector<std::string> marks;
  } kCases[] = {
      // §3: at most 10 hours a day.
      {"exactly 10 hours",
       {P("2026-11-02 07:00", "2026-11-02 12:00"), P("2026-11-02 12:45", "2026-11-02 17:45")},
       {}},
      {"10 hours and a minute",
       {P("2026-11-02 07:00", "2026-11-02 12:00"), P("2026-11-02 12:45", "2026-11-02 17:46")},
       {"02.11.2026 Mehr als 10 Stunden"}},
      // §4: 30 minutes after more than 6 hours, 45 after more than 9.
      {"exactly 6 hours without a break", {P("2026-11-02 08:00", "2026-11-02 14:00")}, {}},
      {"6 hours and a minute without a break",
       {P("2026-11-02 08:00", "2026-11-02 14:01")},
       {"02.11.2026 Pause zu kurz (0 von 30 Minuten)"}},
      {"6 hours and a minute, 30 minutes of break",
       {P("2026-11-02 08:00", "2026-11-02 11:00"), P("2026-11-02 11:30", "2026-11-02 14:31")},
       {}},
      {"a gap of 14 minutes is no break",
       {P("2026-11-02 08:00", "2026-11-02 10:00"), P("2026-11-02 10:14", "2026-11-02 12:00"),
        P("2026-11-02 12:15", "2026-11-02 14:30")},
       {"02.11.2026 Pause zu kurz (15 von 30 Minuten)"}},
      {"two blocks of 15 minutes are a break",
       {P("2026-11-02 08:00", "2026-11-02 10:00"), P("2026-11-02 10:15", "2026-11-02 12:00"),
        P("2026-11-02 12:15", "2026-11-02 14:31")},
       {}},
      {"exactly 9 hours, 30 minutes of break",
       {P("2026-11-02 07:00", "2026-11-02 11:00"), P("2026-11-02 11:30", "2026-11-02 16:30")},
       {}},
      {"9 hours and a minute, 30 minutes of break",
       {P("2026-11-02 07:00", "2026-11-02 11:00"), P("2026-11-02 11:30", "2026-11-02 16:31")},
       {"02.11.2026 Pause zu kurz (30 von 45 Minuten)"}},
      {"9 hours and a minute, 45 minutes of break",
       {P("2026-11-02 07:00", "2026-11-02 11:00"), P("2026-11-02 11:45", "2026-11-02 16:46")},
       {}},
      // §5: 11 hours of rest; the finding is the later day's.
      {"exactly 11 hours of rest",
       {P("2026-11-02 13:00", "2026-11-02 19:00"), P("2026-11-03 06:00", "2026-11-03 12:00")},
       {}},
      {"a minute short of 11 hours of rest",
       {P("2026-11-02 13:00", "2026-11-02 19:00"), P("2026-11-03 05:59", "2026-11-03 11:59")},
       {"03.11.2026 Ruhezeit 10:59 statt 11 Stunden"}},
      {"9:30 of rest",
       {P("2026-11-02 15:00", "2026-11-02 21:00"), P("2026-11-03 06:30", "2026-11-03 12:30")},
       {"03.11.2026 Ruhezeit 9:30 statt 11 Stunden"}},
      // A night shift is the day it began on.
      {"night shift of 6 hours", {P("2026-11-02 22:00", "2026-11-03 04:00")}, {}},
      {"night shift of 6 hours and a minute",
       {P("2026-11-02 22:00", "2026-11-03 04:01")},
       {"02.11.2026 Pause zu kurz (0 von 30 Minuten)"}},
      {"rest after a night shift",
       {P("2026-11-02 22:00", "2026-11-03 04:00"), P("2026-11-03 14:00", "2026-11-03 18:00")},
       {"03.11.2026 Ruhezeit 10:00 statt 11 Stunden"}},
      {"the evening's gap is a break of the same day",
       {P("2026-11-02 08:00", "2026-11-02 12:00"), P("2026-11-02 22:00", "2026-11-03 03:00")},
       {}},
      // Summer time ends on 25.10.2026 at 03:00: the clock repeats an hour.
      {"10 hours on the wall clock, 11 of rest at the end of summer time",
       {P("2026-10-24 13:00", "2026-10-24 19:00"), P("2026-10-25 05:00", "2026-10-25 11:00")},
       {}},
      {"a minute less at the end of summer time",
       {P("2026-10-24 13:00", "2026-10-24 19:00"), P("2026-10-25 04:59", "2026-10-25 10:59")},
       {"25.10.2026 Ruhezeit 10:59 statt 11 Stunden"}},
      {"6 hours on the wall clock, 7 worked in the night summer time ends",
       {P("2026-10-24 22:00", "2026-10-25 04:00")},
       {"24.10.2026 Pause zu kurz (0 von 30 Minuten)"}},
      // Summer time begins on 29.03.2026 at 02:00: the clock skips an hour.
      {"11 hours on the wall clock, 10 of rest at the start of summer time",
       {P("2026-03-28 13:00", "2026-03-28 19:00"), P("2026-03-29 06:00", "2026-03-29 12:00")},
       {"29.03.2026 Ruhezeit 10:00 statt 11 Stunden"}},
      // Days that cannot be judged, and the order of one day's findings.
      {"a running day is not judged, the rest before it is",
       {P("2026-11-02 15:00", "2026-11-02 21:00"), P("2026-11-03 06:30", "")},
       {"03.11.2026 Ruhezeit 9:30 statt 11 Stunden"}},
      {"no rest is measured from a running day",
       {P("2026-11-02 15:00", ""), P("2026-11-03 06:30", "2026-11-03 10:30")},
       {}},
      {"an end before the start is not judged",
       {P("2026-11-02 08:00", "2026-11-02 07:00"), P("2026-11-02 08:00", "2026-11-02 19:00")},
       {}},
      {"a day still at work when the next began had no rest",
       {P("2026-11-02 20:00", "2026-11-03 09:00"), P("2026-11-03 08:00", "2026-11-03 12:00")},
       {"02.11.2026 Mehr als 10 Stunden", "02.11.2026 Pause zu kurz (0 von 45 Minuten)",
        "03.11.2026 Ruhezeit 0:00 statt 11 Stunden"}},
      {"periods in any order",
       {P("2026-11-03 06:00", "2026-11-03 17:00"), P("2026-11-02 15:00", "2026-11-02 21:00")},
       {"03.11.2026 Mehr als 10 Stunden", "03.11.2026 Pause zu kurz (0 von 45 Minuten)",
        "03.11.2026 Ruhezeit 9:00 statt 11 Stunden"}},
      {"no periods", {}, {}},
  };
  // SCOPED_TRACE names the failing case, because every case goes through the same EXPECT_EQ.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Marks(c.periods), c.marks);
  }
}

// Work is 240 + 20 + 260 = 520 minutes, over the 510 limit, which is shown as 8:30. Two 10-minute
// gaps reach the 10-minute block and give 20 of the 30 minutes due. Rest from 17:00 to 04:59 is
// 11:59 against 12 hours.
TEST_F(WorkingTimeRulesTest, AFirmsOwnLimits) {
  WorkingTimeLimits limits;
  limits.max_day_minutes = 8 * 60 + 30;
  limits.min_rest_minutes = 12 * 60;
  limits.break_block_minutes = 10;
  EXPECT_EQ(
      Marks({P("2026-11-02 08:00", "2026-11-02 12:00"), P("2026-11-02 12:10", "2026-11-02 12:30"),
             P("2026-11-02 12:40", "2026-11-02 17:00"), P("2026-11-03 04:59", "2026-11-03 06:00")},
            limits),
      (std::vector<std::string>{"02.11.2026 Mehr als 8:30 Stunden",
                                "02.11.2026 Pause zu kurz (20 von 30 Minuten)",
                                "03.11.2026 Ruhezeit 11:59 statt 12 Stunden"}));
}

TEST(WorkingTimeSettingsTest, DefaultsOffAndTheFirmsNumbers) {
  const auto read = [](const std::string& text) {
    return ReadWorkingTimeRules(Settings::Parse(text, "test.conf"));
  };
  // With no settings the defaults apply; "de" with an empty number also keeps the default limits.
  EXPECT_EQ(read(""), WorkingTimeLimits{});
  EXPECT_EQ(read("working_time_rules = de\nworking_time_max_day_minutes =\n"), WorkingTimeLimits{});
  // "off" gives no limits, and the malformed number next to it is not checked at all.
  EXPECT_EQ(read("working_time_rules = off\nworking_time_max_day_minutes = x\n"), std::nullopt);
  WorkingTimeLimits own;
  std::string text;
  std::int64_t value = 101;
  // Each key gets a different value (101, 102, ...), so a key tied to the wrong member of
  // WorkingTimeLimits breaks the equality.
  for (const WorkingTimeKey& entry : kWorkingTimeKeys) {
    // entry.field is a pointer to a member, so this sets the member that the key names.
    own.*entry.field = value;
    text += std::string(entry.key) + " = " + std::to_string(value++) + "\n";
  }
  EXPECT_EQ(read(text), own);
  own = {};
  // 1440 and 1 are the two ends of the accepted range; the refusals below try 0, 1441, a unit
  // after the number and "DE" in capitals.
  own.max_day_minutes = 1440;
  own.break_block_minutes = 1;
  EXPECT_EQ(read("working_time_max_day_minutes = 1440\nworking_time_break_block_minutes = 1\n"),
            own);

  static const struct {
    const char* text;
    const char* message;
  } kRefusals[] = {
      {"working_time_rules = DE\n",
       "Setting \"working_time_rules\" in \"test.conf\" is neither de nor off"},
      {"working_time_max_day_minutes = 0\n",
       "Setting \"working_time_max_day_minutes\" in \"test.conf\" is not a number of minutes (1 "
       "to 1440)"},
      {"working_time_min_rest_minutes = 1441\n",
       "Setting \"working_time_min_rest_minutes\" in \"test.conf\" is not a number of minutes (1 "
       "to 1440)"},
      {"working_time_break_block_minutes = 15 min\n",
       "Setting \"working_time_break_block_minutes\" in \"test.conf\" is not a number of minutes "
       "(1 to 1440)"},
  };
  for (const auto& c : kRefusals) {
    SCOPED_TRACE(c.text);
    // Each refusal must throw AppError with exactly this message; a value returned normally counts
    // as a failure.
    try {
      read(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const AppError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// The start is midnight of the day before from, across a month end, a year end, a leap day and a
// plain February; a time of day in from is dropped, so 15.12 08:30 gives 14.12 00:00.
TEST(WorkingTimeRangeTest, TheDayBeforeARange) {
  static const struct {
    DateTime from, start;
  } kCases[] = {
      {{2026, 11, 1, 0, 0, 0}, {2026, 10, 31, 0, 0, 0}},
      {{2026, 1, 1, 0, 0, 0}, {2025, 12, 31, 0, 0, 0}},
      {{2028, 3, 1, 0, 0, 0}, {2028, 2, 29, 0, 0, 0}},
      {{2026, 3, 1, 0, 0, 0}, {2026, 2, 28, 0, 0, 0}},
      {{2026, 12, 15, 8, 30, 0}, {2026, 12, 14, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RulesRangeStart(c.from), c.start) << GermanDate(c.from);
  }
  const std::vector<WorkPeriod> loaded = {P("2026-10-31 23:00", "2026-11-01 01:00"),
                                          P("2026-11-01 00:00", "2026-11-01 02:00")};
  // The period from 23:00 on 31.10 ends after from but starts before it; it is dropped whole, not
  // cut at midnight.
  const auto periods = PeriodsFrom(loaded, T("2026-11-01 00:00"));
  ASSERT_EQ(periods.size(), 1u);
  EXPECT_EQ(periods[0].in, T("2026-11-01 00:00"));
}

TEST_F(WorkingTimeRulesTest, MarksStandBesideTheirDayInTextCsvAndPage) {
  // The day before the list's range only gives the rest before its first day.
  const std::vector<WorkPeriod> loaded = {
      P("2026-10-31 15:00", "2026-10-31 21:00"), P("2026-11-01 06:30", "2026-11-01 12:30"),
      P("2026-11-02 08:00", "2026-11-02 10:00"), P("2026-11-02 10:30", "2026-11-02 19:00")};
  const DateTime from = T("2026-11-01 00:00");
  HoursList list = BuildHoursList(PeriodsFrom(loaded, from), T("2026-11-30 00:00"));
  // The findings come from all loaded periods, but the list holds only days from `from` on, so the
  // rest found on 01.11 is kept and 31.10 never shows up.
  AddWorkingTimeMarks(CheckWorkingTime(loaded, {}), list);
  ASSERT_EQ(list.days.size(), 2u);
  EXPECT_EQ(list.days[0].marks, std::vector<std::string>{"Ruhezeit 9:30 statt 11 Stunden"});
  EXPECT_EQ(list.days[1].marks,
            (std::vector<std::string>{"Mehr als 10 Stunden", "Pause zu kurz (30 von 45 Minuten)"}));

  // In the text, each mark is a "Hinweis:" line under its day's total, in finding order.
  const std::string text = HoursListText(list);
  for (const char* part : {
           "            Summe 01.11.2026          06:00\n"
           "            Hinweis: Ruhezeit 9:30 statt 11 Stunden\n\n",
           "            Summe 02.11.2026          10:30\n"
           "            Hinweis: Mehr als 10 Stunden\n"
           "            Hinweis: Pause zu kurz (30 von 45 Minuten)\n\n",
       }) {
    EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << "in:\n" << text;
  }
  // In the CSV the day's marks are joined with ", " in the last column of the day's first row
  // only; the day's later rows leave that column empty.
  EXPECT_EQ(HoursListCsv(list),
            "\xEF\xBB\xBF"
            "Datum;Kommen;Gehen;Minuten;Stunden;Hinweise\r\n"
            "01.11.2026;06:30;12:30;360;6,00;Ruhezeit 9:30 statt 11 Stunden\r\n"
            "02.11.2026;08:00;10:00;120;2,00;Mehr als 10 Stunden, Pause zu kurz (30 von 45 "
            "Minuten)\r\n"
            "02.11.2026;10:30;19:00;510;8,50;\r\n");
  // In the page, the hint rows come after the day's total row and before the table body closes.
  const std::string html = HoursListHtml(list, "November 2026");
  EXPECT_NE(html.find("<td>10:30</td></tr>\n"
                      "<tr class=\"hint\"><td colspan=\"4\"><strong>Hinweis:</strong> Mehr als "
                      "10 Stunden</td></tr>\n"
                      "<tr class=\"hint\"><td colspan=\"4\"><strong>Hinweis:</strong> Pause zu "
                      "kurz (30 von 45 Minuten)</td></tr>\n</tbody>"),
            std::string::npos)
      << html;
  // A marked page also carries the note that explains what a hint under a day means.
  EXPECT_NE(html.find("Ein Hinweis unter einem Tag zeigt"), std::string::npos) << html;

  // A list nobody judged (rules off) has no column and no note.
  const HoursList plain = BuildHoursList(PeriodsFrom(loaded, from), T("2026-11-30 00:00"));
  // Without AddWorkingTimeMarks the CSV header ends at Stunden, with no Hinweise column.
  EXPECT_TRUE(
      HoursListCsv(plain).starts_with("\xEF\xBB\xBF"
                                      "Datum;Kommen;Gehen;Minuten;Stunden\r\n"));
  EXPECT_EQ(HoursListHtml(plain, "November 2026").find("Hinweis"), std::string::npos);
}

}  // namespace
}  // namespace stempeluhr
