// The printed month sheet: every day of the month in a row of its own, in
// order, with its periods, breaks, sum and marks; weekends and holidays
// marked; Soll and Ist only with a target; two signature lines; values
// escaped.
#include "hours/month_sheet.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/process_time_zone.h"

namespace stempeluhr {
namespace {

// Builds a period from two date-time texts; the in time is dereferenced, so it must parse, while
// out keeps the parse result as it is.
WorkPeriod P(const std::string& in, const std::string& out) {
  WorkPeriod period;
  period.in = *ParseDateTime(in);
  period.out = ParseDateTime(out);
  return period;
}

class MonthSheetTest : public testing::ProcessTimeZoneTest {
 protected:
  void SetUp() override {
    ProcessTimeZoneTest::SetUp();
    // Fixes the process time zone for each test, so the parsed local times and the day boundaries
    // do not depend on the machine running it.
    Use("Europe/Berlin");
  }
};

TEST_F(MonthSheetTest, EveryDayWithItsPeriodsAndMarks) {
  std::vector<WorkPeriod> periods = {P("2026-04-01 08:00:00", "2026-04-01 12:00:00"),
                                     P("2026-04-01 12:30:00", "2026-04-01 16:45:00"),
                                     P("2026-04-02 22:00:00", "2026-04-03 06:00:00")};
  // The state shows in the last cell of that period's day row, as the Do 02 row expects.
  periods[2].state = "korrigiert";
  HoursList list = BuildHoursList(periods, *ParseDateTime("2026-12-17 12:00:00"));
  // A mark set straight on the first day lands in the last cell of the Mi 01 row.
  list.days[0].marks = {"Pause zu kurz (15 von 30 Minuten)"};
  Holidays holidays;
  holidays.Add({2026, 4, 3, 0, 0, 0}, "Karfreitag");
  // The figures are passed in, not taken from the list: 8160 min gives Soll 136:00, 765 gives Ist
  // 12:45 (not the 16:15 sum), 765 − 8160 = −7395 gives −123:15, and −12510 gives a Saldo of
  // −208:30 counted from 16.03.2026.
  const MonthFigures figures{8160, 765, 765 - 8160, -12510, {2026, 3, 16, 0, 0, 0}};
  const std::string html = MonthSheetHtml("Olga <Ö>", {2026, 4}, list, holidays, figures);

  // Captures the weekday abbreviation and the day number of every day row, whatever class the row
  // has; the Soll, Ist and sum rows lack that pattern.
  static const std::regex kDayRow("<tr[^>]*><th scope=\"row\">(..) (\\d\\d)\\.</th>");
  std::vector<std::string> days;
  for (std::sregex_iterator it(html.begin(), html.end(), kDayRow), end; it != end; ++it) {
    days.push_back((*it)[1].str() + (*it)[2].str());
  }
  // April 2026 has 30 days; the holiday and weekend rows count too.
  ASSERT_EQ(days.size(), 30u) << html;
  EXPECT_EQ(days.front(), "Mi01");
  EXPECT_EQ(days.back(), "Do30");
  for (const std::string& part : {
           std::string("<h2>Arbeitszeitnachweis April 2026</h2>"),
           std::string("Name: <strong>Olga &lt;Ö&gt;</strong>"),
           std::string(
               "<tr><th scope=\"row\">Mi 01.</th><td>08:00–12:00, 12:30–16:45</td>"
               "<td>00:30</td><td>08:15</td><td>Pause zu kurz (15 von 30 Minuten)</td></tr>"),
           std::string("<tr><th scope=\"row\">Do 02.</th><td>22:00–03.04.2026 06:00</td><td></td>"
                       "<td>08:00</td><td>korrigiert</td></tr>"),
           std::string("<tr class=\"holiday\"><th scope=\"row\">Fr 03.</th><td></td><td></td>"
                       "<td></td><td>Feiertag: Karfreitag</td></tr>"),
           std::string("<tr class=\"free\"><th scope=\"row\">Sa 04.</th>"),
           std::string("Summe April 2026</th><td>16:15</td><td>16,25 Stunden</td>"),
           std::string("<tr><th scope=\"row\">Soll</th><td>136:00</td></tr>"),
           std::string("<tr><th scope=\"row\">Ist</th><td>12:45</td></tr>"),
           std::string("<tr><th scope=\"row\">Differenz</th><td>-123:15</td></tr>"),
           std::string("<th scope=\"row\">Saldo seit 16.03.2026</th><td>-208:30</td>"),
           std::string("<p class=\"signature\">Datum, Unterschrift Mitarbeiter/in</p>"),
           std::string("<p class=\"signature\">Datum, Unterschrift Arbeitgeber</p>"),
       }) {
    EXPECT_NE(html.find(part), std::string::npos) << "missing: " << part << "\nin:\n" << html;
  }
  // Without figures, neither Soll nor Saldo appears anywhere in the sheet.
  const std::string without = MonthSheetHtml("Olga", {2026, 4}, list, holidays, std::nullopt);
  EXPECT_EQ(without.find("Soll"), std::string::npos);
  EXPECT_EQ(without.find("Saldo"), std::string::npos);
}

TEST_F(MonthSheetTest, FiguresOfTheFirstMonthSayFromWhen) {
  // 96, 13 and −83 hours in minutes; the counting start lies in March, so only the March sheet
  // gets the note.
  const MonthFigures figures{96 * 60, 13 * 60, -83 * 60, -83 * 60, {2026, 3, 16, 0, 0, 0}};
  EXPECT_NE(TargetFiguresHtml(figures, {2026, 3}).find("Soll und Ist zählen ab dem 16.03.2026"),
            std::string::npos);
  EXPECT_EQ(TargetFiguresHtml(figures, {2026, 4}).find("zählen ab"), std::string::npos);
}

}  // namespace
}  // namespace stempeluhr
