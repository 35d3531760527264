// Target hours where the office sets them and people read them: set-target
// keeps the history, "Meine Stunden" shows Soll, Ist, Differenz and the
// balance for a month with a change from 40 to 30 hours and two holidays
// (the figures worked out by hand below), a person without a target sees
// none of it, and `sheet` writes the printed month sheet as a one-page PDF,
// created as the export's files are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "integration/admin_fixture.h"
#include "shell/html_escape.h"

namespace stempeluhr::testing {
namespace {

class TargetHoursTest : public AdminTest {
 protected:
  TargetHoursTest() {
    // The example of deploy/: Karfreitag 03.04.2026, Ostermontag 06.04.2026.
    config_ = dir_.Write("targets.conf", ReadFile(config_) + "\nholidays_file = " +
                                             STEMPELUHR_SOURCE_DIR "/deploy/holidays-nw.conf\n");
  }

  // The Soll/Ist table of a page: "Soll 136:00|Ist ...|...".
  static std::string Figures(const std::string& page) {
    const std::size_t start = page.find("<table class=\"figures\">");
    if (start == std::string::npos) return "(none)";
    const std::string table = page.substr(start, page.find("</table>", start) - start);
    static const std::regex kRow("<th scope=\"row\">([^<]*)</th><td>([^<]*)</td>");
    std::string figures;
    for (std::sregex_iterator it(table.begin(), table.end(), kRow), end; it != end; ++it) {
      figures += (figures.empty() ? "" : "|") + (*it)[1].str() + " " + (*it)[2].str();
    }
    return figures;
  }
};

TEST_F(TargetHoursTest, ChangeMidMonthAndHolidays) {
  const std::int64_t olga = AddUser("Olga", "G", "2026-04-15 15:30:00");
  AddUser("Bernd", "G", "2026-04-15 15:30:00");
  AddPeriod(olga, "2026-03-10 08:00:00", "2026-03-10 16:00:00", 480);  // before the target
  AddPeriod(olga, "2026-03-16 08:00:00", "2026-03-16 17:00:00", 540);
  AddPeriod(olga, "2026-03-17 08:00:00", "2026-03-17 12:00:00", 240);
  AddPeriod(olga, "2026-04-03 08:00:00", "2026-04-03 10:00:00", 120);  // Karfreitag
  AddPeriod(olga, "2026-04-15 07:00:00", "2026-04-15 15:30:00", 510);

  AdminRun run = Admin({"set-target", "Olga", "40", "--from", "2026-03-16"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Target of Olga: 40 hours a week from 2026-03-16\n"
            "FROM        HOURS A WEEK\n"
            "2026-03-16  40\n");
  run = Admin({"set-target", "Olga", "32,5", "--from", "2026-04-15"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The same day again replaces that day's target, with the change recorded.
  run = Admin({"set-target", "Olga", "30", "--from", "2026-04-15"});
  EXPECT_EQ(run.out,
            "Target of Olga: 32,5 hours a week from 2026-04-15 -> 30 hours a week from 2026-04-15\n"
            "FROM        HOURS A WEEK\n"
            "2026-03-16  40\n"
            "2026-04-15  30\n")
      << run.err;
  EXPECT_EQ(db_.Query("SELECT `command`, `tableName`, IFNULL(`oldValue`, 'NULL'), `newValue` "
                      "FROM `corrections` ORDER BY `idcorrections`"),
            (std::vector<std::vector<std::string>>{
                {"set-target", "targets", "NULL", "40 hours a week from 2026-03-16"},
                {"set-target", "targets", "NULL", "32,5 hours a week from 2026-04-15"},
                {"set-target", "targets", "32,5 hours a week from 2026-04-15",
                 "30 hours a week from 2026-04-15"}}));
  run = Admin({"set-target", "Nobody", "40"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("there is no account named \"Nobody\""), std::string::npos) << run.err;

  // By hand: April 2026 has 22 weekdays; Karfreitag (3rd) and Ostermontag
  // (6th) have no Soll. 1st-14th: 8 days at 40/5 = 8 hours = 64:00;
  // 15th-30th: 12 days at 30/5 = 6 hours = 72:00. Soll 136:00. Ist: 2:00 on
  // Karfreitag + 8:30 = 10:30. March from the 16th: 12 days at 8 hours =
  // 96:00 against 13:00 (the 10th lies before the target): -83:00. Balance
  // -83:00 - 125:30 = -208:30.
  EXPECT_EQ(Figures(HoursPage("Olga", "2026-04")),
            "Soll 136:00|Ist 10:30|Differenz -125:30|Saldo seit 16.03.2026 -208:30");
  const std::string march = HoursPage("Olga", "2026-03");
  EXPECT_EQ(Figures(march), "Soll 96:00|Ist 13:00|Differenz -83:00|Saldo seit 16.03.2026 -83:00");
  EXPECT_NE(march.find("Soll und Ist zählen ab dem 16.03.2026"), std::string::npos);
  EXPECT_EQ(Figures(HoursPage("Olga", "2026-02")), "(none)");
  const std::string bernd = HoursPage("Bernd", "2026-04");
  EXPECT_EQ(Figures(bernd), "(none)");
  EXPECT_EQ(bernd.find("Soll"), std::string::npos);
  // The sheet the page prints lists the holiday.
  const std::string april = HoursPage("Olga", "2026-04");
  EXPECT_NE(april.find("<td>08:00–10:00</td><td></td><td>02:00</td>"
                       "<td>Feiertag: Karfreitag</td>"),
            std::string::npos)
      << april;
}

TEST_F(TargetHoursTest, SheetIsAOnePagePdf) {
  const std::int64_t olga = AddUser("Olga", "G", "2026-05-31 16:30:00");
  // Two periods every day of a long month, each day with its marks (the
  // fixture's rows count as corrected, the break is short): more than an
  // ordinary month holds, still on one page.
  for (int day = 1; day <= 31; ++day) {
    for (const auto& [in, out] : {std::pair{"08:00", "12:00"}, std::pair{"12:15", "16:30"}}) {
      char from[32], until[32];
      std::snprintf(from, sizeof from, "2026-05-%02d %s:00", day, in);
      std::snprintf(until, sizeof until, "2026-05-%02d %s:00", day, out);
      AddPeriod(olga, from, until, 0);
    }
  }
  ASSERT_EQ(Admin({"set-target", "Olga", "38,5", "--from", "2026-01-01"}).exit_code, 0);
  const std::string pdf = dir_.path() + "/olga-2026-05.pdf";
  AdminRun run = Admin({"sheet", "Olga", "--month", "2026-05", "--out", pdf});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("Wrote " + pdf + " (the month sheet of Olga for 2026-05, "))
      << run.out;
  const std::string bytes = ReadFile(pdf);
  EXPECT_TRUE(bytes.starts_with("%PDF-"));
  std::size_t pages = 0;
  for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos;
       at = bytes.find("/Type /Page", at + 1)) {
    pages += bytes.compare(at, 12, "/Type /Pages") != 0;
  }
  EXPECT_EQ(pages, 1u);
  struct stat info {};
  ASSERT_EQ(::stat(pdf.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  run = Admin({"sheet", "Olga", "--month", "2026-05", "--out", pdf});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("\"" + pdf + "\" exists already; give --force to replace it"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Admin({"sheet", "Olga", "--month", "2026-05", "--out", pdf, "--force"}).exit_code, 0);
  const std::string missing = dir_.path() + "/nobody.pdf";
  run = Admin({"sheet", "Nobody", "--month", "2026-04", "--out", missing});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("there is no account named \"Nobody\""), std::string::npos) << run.err;
  EXPECT_NE(::access(missing.c_str(), F_OK), 0);
}

// A bad line of the holidays file stops the page and the sheet with the
// file and the line, and leaves no file behind.
TEST_F(TargetHoursTest, BadHolidaysFileIsNamed) {
  AddUser("Olga", "G", "2026-04-15 15:30:00");
  const std::string holidays = dir_.Write("holidays.conf", "2026-01-01 Neujahr\n2026-02-30 x\n");
  config_ = dir_.Write("bad.conf", ReadFile(config_) + "\nholidays_file = " + holidays + "\n");
  const std::string message =
      "Holidays file \"" + holidays + "\", line 2: 2026-02-30 is no day of the calendar";
  const std::string page = HoursPage("Olga", "2026-04");
  EXPECT_NE(page.find(HtmlEscape(message)), std::string::npos) << page;
  const std::string pdf = dir_.path() + "/olga.pdf";
  const AdminRun run = Admin({"sheet", "Olga", "--month", "2026-04", "--out", pdf}, "", config_);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  EXPECT_NE(::access(pdf.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace stempeluhr::testing
