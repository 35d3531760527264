// The working-time rules where people and the office meet them: one month
// seeded with a case of each rule (the short rest on the month's first day,
// measured from the month before) gives the same findings on "Meine
// Stunden", in the mailed hours list and its CSV, and in
// `stempeluhr-admin check`, whose exit status tells a cron job whether to
// mail the office.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "integration/admin_fixture.h"
#include "support/job_rows.h"
#include "support/mail_reading.h"

namespace stempeluhr::testing {
namespace {

// "2025-11-04" -> "04.11.2025".
std::string GermanDay(const std::string& iso) {
  return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

// "dd.mm.yyyy mark" for each hint row of the page, by the day whose sum row
// it follows.
std::vector<std::string> PageFindings(const std::string& page) {
  std::vector<std::string> findings;
  static const std::regex kRow("Summe ([0-9.]+)</th>|<strong>Hinweis:</strong> ([^<]*)</td>");
  std::string day;
  for (std::sregex_iterator it(page.begin(), page.end(), kRow), end; it != end; ++it) {
    if ((*it)[1].matched) {
      day = (*it)[1];
    } else {
      findings.push_back(day + " " + (*it)[2].str());
    }
  }
  return findings;
}

// The same from the mail's text: "Hinweis:" lines under a day's sum line.
std::vector<std::string> TextFindings(const std::string& text) {
  std::vector<std::string> findings;
  static const std::regex kLine("Summe ([0-9.]+) |\n +Hinweis: ([^\r\n]*)");
  std::string day;
  for (std::sregex_iterator it(text.begin(), text.end(), kLine), end; it != end; ++it) {
    if ((*it)[1].matched) {
      day = (*it)[1];
    } else {
      findings.push_back(day + " " + (*it)[2].str());
    }
  }
  return findings;
}

// The same from the CSV's "Hinweise" column (the sixth), ", " between marks.
std::vector<std::string> CsvFindings(const std::string& csv) {
  std::vector<std::string> findings;
  static const std::regex kRow("\n([0-9.]+);[^;]*;[^;]*;[^;]*;[^;]*;([^\r]+)\r");
  for (std::sregex_iterator it(csv.begin(), csv.end(), kRow), end; it != end; ++it) {
    const std::string marks = (*it)[2];
    std::size_t start = 0;
    for (std::size_t comma; (comma = marks.find(", ", start)) != std::string::npos;
         start = comma + 2) {
      findings.push_back((*it)[1].str() + " " + marks.substr(start, comma - start));
    }
    findings.push_back((*it)[1].str() + " " + marks.substr(start));
  }
  return findings;
}

class WorkingTimeTest : public AdminTest {
 protected:
  // The text and the CSV of the hours list of all months the mailer sends
  // `user`.
  std::pair<std::string, std::string> MailedList(std::int64_t user) {
    const std::string mail_dir = dir_.path() + "/outbox";
    const std::string config = dir_.Write("mailer.conf", ReadFile(config_) + "\n" +
                                                             "public_url = http://localhost/\n"
                                                             "mail_from = stempeluhr@example.org\n"
                                                             "mail_transport = file\nmail_dir = " +
                                                             mail_dir + "\n");
    const std::int64_t job = AddJob(db_, user, "zeitmail3");
    const int code = WaitFor(Spawn({STEMPELUHR_MAILER, "--once"},
                                   {{"STEMPELUHR_CONFIG", config}, {"TZ", "Europe/Berlin"}}, "",
                                   dir_.path() + "/mailer.log"));
    EXPECT_EQ(code, 0) << ReadFile(dir_.path() + "/mailer.log");
    const auto mails = ReadWithPython({mail_dir + "/job-" + std::to_string(job) + ".eml"});
    return {mails.at(0).at("text"), mails.at(0).at("attachment")};
  }
};

TEST_F(WorkingTimeTest, PageMailAndCheckShowTheSameFindings) {
  const std::int64_t olga = AddUser("Olga", "G", "2025-11-10 16:30:00");
  const std::int64_t bernd = AddUser("Bernd", "G", "2025-11-04 06:30:00");
  std::vector<std::int64_t> ids;
  for (const auto& [in, out, mins] :
       std::vector<std::tuple<const char*, const char*, std::int64_t>>{
           {"2025-10-31 15:00:00", "2025-10-31 21:00:00", 360},  // the day before the month
           {"2025-11-01 06:30:00", "2025-11-01 12:30:00", 360},  // 9:30 of rest
           {"2025-11-04 07:00:00", "2025-11-04 12:00:00", 300},  // 10:16 with 45 minutes of break
           {"2025-11-04 12:45:00", "2025-11-04 18:01:00", 316},
           {"2025-11-06 08:00:00", "2025-11-06 12:00:00", 240},  // 6:15 with 15 minutes of break
           {"2025-11-06 12:15:00", "2025-11-06 14:30:00", 135},
           {"2025-11-10 08:00:00", "2025-11-10 12:00:00", 240},  // within every rule
           {"2025-11-10 12:30:00", "2025-11-10 16:30:00", 240},
       }) {
    ids.push_back(AddPeriod(olga, in, out, mins));
  }
  AddPeriod(bernd, "2025-11-03 22:00:00", "2025-11-04 06:30:00", 510);  // a night shift

  AdminRun run = Admin({"check", "--month", "2025-11"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.out,
            "NAME   DAY         FINDING\n"
            "Bernd  2025-11-03  Pause zu kurz (0 von 30 Minuten)\n"
            "Olga   2025-11-01  Ruhezeit 9:30 statt 11 Stunden\n"
            "Olga   2025-11-04  Mehr als 10 Stunden\n"
            "Olga   2025-11-06  Pause zu kurz (15 von 30 Minuten)\n"
            "4 findings in 2025-11.\n");
  EXPECT_EQ(run.err, "");

  run = Admin({"check", "--month", "2025-11", "Olga"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  std::vector<std::string> olgas;
  static const std::regex kLine("\nOlga +([0-9-]+)  ([^\n]*)");
  for (std::sregex_iterator it(run.out.begin(), run.out.end(), kLine), end; it != end; ++it) {
    olgas.push_back(GermanDay((*it)[1]) + " " + (*it)[2].str());
  }
  ASSERT_EQ(olgas.size(), 3u) << run.out;
  EXPECT_EQ(PageFindings(HoursPage("Olga", "2025-11")), olgas);
  const auto [text, csv] = MailedList(olga);
  EXPECT_EQ(TextFindings(text), olgas) << text;
  EXPECT_EQ(CsvFindings(csv), olgas) << csv;
  EXPECT_NE(text.find("Ein Hinweis unter einem Tag zeigt"), std::string::npos) << text;
  // The export's rows of Olga carry the same column, before the state.
  const AdminRun exported = Admin({"export", "--month", "2025-11"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  std::string rows;
  std::istringstream lines(exported.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("Olga;")) continue;
    rows += "\n" + line.substr(5, line.rfind(';') - 5) + "\r";
  }
  EXPECT_EQ(CsvFindings(rows), olgas) << exported.out;

  // A corrected period is judged by its corrected times.
  run = Admin({"edit-period", std::to_string(ids[3]), "--out", "2025-11-04 17:45"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  run = Admin({"check", "--month", "2025-11", "Olga"});
  EXPECT_EQ(run.out,
            "NAME  DAY         FINDING\n"
            "Olga  2025-11-01  Ruhezeit 9:30 statt 11 Stunden\n"
            "Olga  2025-11-06  Pause zu kurz (15 von 30 Minuten)\n"
            "2 findings in 2025-11.\n");

  run = Admin({"check", "--month", "2025-10"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "No findings in 2025-10.\n");
  run = Admin({"check", "--month", "2025-11", "Nobody"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("there is no account named \"Nobody\""), std::string::npos) << run.err;
}

TEST_F(WorkingTimeTest, RulesOffMarkNothing) {
  const std::int64_t olga = AddUser("Olga", "G", "2025-11-04 18:01:00");
  AddPeriod(olga, "2025-11-04 07:00:00", "2025-11-04 18:01:00", 661);
  const std::string off =
      dir_.Write("off.conf", ReadFile(config_) + "\nworking_time_rules = off\n");
  const AdminRun run = Admin({"check", "--month", "2025-11"}, "", off);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "working_time_rules is off in " + off + ": nothing to check.\n");
  config_ = off;
  const std::string page = HoursPage("Olga", "2025-11");
  EXPECT_NE(page.find("Summe 04.11.2025"), std::string::npos) << page;
  EXPECT_EQ(page.find("Hinweis"), std::string::npos) << page;
}

}  // namespace
}  // namespace stempeluhr::testing
