// "Meine Stunden" end to end: the CGI program on the shipped templates against
// a fresh database, reached with the identifier a real login hands out. The
// page shows one month's periods only, with day sums, total and the marks;
// a wrong month or identifier gets its German refusal, never the error page.
#include <gtest/gtest.h>

#include <regex>

#include "security/password_cipher.h"
#include "store/statements.h"
#include "support/cgi_runner.h"
#include "support/test_database.h"

namespace stempeluhr::testing {
namespace {

constexpr char kPasswordKey[] = "0123456789abcdef";

class HoursPageTest : public ::testing::Test {
 protected:
  HoursPageTest() {
    config_ =
        dir_.Write("stempeluhr.conf", "home_url = /\nsession_key = hours-key\npassword_key = " +
                                          std::string(kPasswordKey) + "\n" + db_.SettingsText());
    db_.Execute(
        "INSERT INTO `user` (Name, pwd, LastIn, LastTime, TotalTime, MailAdress, CreateTime) "
        "VALUES ('Olga', ?, 'G', now(), 0, 'olga@example.org', now())",
        {Encrypt("pw", kPasswordKey)});
    user_ = std::stoll(db_.Value("SELECT iduser FROM `user`"));
  }

  void AddPeriod(const std::string& in, const std::string& out, std::int64_t mins) {
    db_.Execute("INSERT INTO `zeiten` (iduser, inTime, outTime, mins) VALUES (?, ?, ?, ?)",
                {user_, in, out, mins});
  }

  // The identifier of the clock page's "Meine Stunden" button after a login.
  std::string LoginIdentifier() {
    const std::string page =
        CgiPost(config_, "/welcome", FormBody({{"usertxt", "Olga"}, {"passtxt", "pw"}})).body;
    std::smatch match;
    static const std::regex kButton("href=\"hours\\?ID=([^\"&]+)\">Meine Stunden<");
    EXPECT_TRUE(std::regex_search(page, match, kButton)) << page;
    return match.size() > 1 ? match.str(1) : "";
  }

  CgiOutput Hours(const std::string& query) { return CgiGet(config_, "/hours?" + query); }

  TestDatabase db_;
  TempDir dir_;
  std::string config_;
  std::int64_t user_ = 0;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(HoursPageTest, ShowsOnlyTheChosenMonth) {
  AddPeriod("2026-10-31 22:00:00", "2026-11-01 06:00:00", 480);  // counts for October
  AddPeriod("2026-11-02 08:00:00", "2026-11-02 12:00:00", 240);
  AddPeriod("2026-11-02 12:30:00", "2026-11-02 16:45:30", 255);
  AddPeriod("2026-11-30 07:00:00", "2026-11-30 20:30:00", 810);  // "Gehen" forgotten
  AddPeriod("2026-12-01 00:00:00", "2026-12-01 08:00:00", 480);

  const std::string id = LoginIdentifier();
  const CgiOutput out = Hours("ID=" + id + "&Monat=2026-11");
  EXPECT_EQ(out.status, 200);
  const std::string& page = out.body;
  for (const std::string& part : {
           std::string("<h2>November 2026</h2>"),
           "<a href=\"hours?ID=" + id + "&amp;Monat=2026-10\" rel=\"prev\">",
           "<a href=\"hours?ID=" + id + "&amp;Monat=2026-12\" rel=\"next\">",
           std::string("<tr><td>02.11.2026</td><td>08:00</td><td>12:00</td><td>04:00</td></tr>"),
           // 4:15:30 rounds once with the running sum: 8:15:30 -> 8:16.
           std::string("<tr><td>02.11.2026</td><td>12:30</td><td>16:45</td><td>04:16</td></tr>"),
           std::string("Summe 02.11.2026</th><td>08:16</td>"),
           std::string("<tr><td>30.11.2026</td><td>07:00</td><td>20:30</td><td>13:30</td></tr>\n"
                       "<tr class=\"mark\"><td colspan=\"4\"><strong>Gehen vergessen? Bitte "
                       "melden Sie sich bei der Verwaltung.</strong></td></tr>"),
           std::string("Gesamt: <strong>21:46</strong> (21,77 Stunden)"),
       }) {
    EXPECT_TRUE(Contains(page, part)) << "missing: " << part << "\nin:\n" << page;
  }
  EXPECT_FALSE(Contains(page, "31.10.2026")) << page;
  EXPECT_FALSE(Contains(page, "01.12.2026")) << page;

  const std::string october = Hours("ID=" + id + "&Monat=2026-10").body;
  EXPECT_TRUE(Contains(october, "<td>31.10.2026</td><td>22:00</td><td>01.11.2026 06:00</td>"))
      << october;
  EXPECT_TRUE(Contains(Hours("ID=" + id + "&Monat=2027-01").body,
                       "<p class=\"message\">Für Januar 2027 sind keine Zeiten erfasst.</p>"));
}

TEST_F(HoursPageTest, CurrentMonthWithARunningPeriod) {
  db_.Execute("INSERT INTO `zeiten` (iduser, inTime, mins) VALUES (?, now(), 0)", {user_});
  db_.Execute("UPDATE `user` SET LastIn = 'K'");
  const std::string today = db_.Value("SELECT DATE_FORMAT(now(), '%d.%m.%Y')");
  const std::string page = Hours("ID=" + LoginIdentifier()).body;
  EXPECT_TRUE(Contains(page, "<tr class=\"running\"><td>" + today + "</td>")) << page;
  EXPECT_TRUE(Contains(page, "<td>läuft</td>")) << page;
  EXPECT_FALSE(Contains(page, "Gehen vergessen?")) << page;
}

// A long-serving user: 24 periods a month for 209 months (5016 rows). The
// month's list is read from the index (`iduser`, `inTime`, `outTime`,
// `mins`) alone and touches only that month's entries.
TEST_F(HoursPageTest, MonthSelectionReadsOnlyTheMonthsRows) {
  db_.Execute(
      "INSERT INTO `zeiten` (iduser, inTime, outTime, mins) "
      "SELECT ?, '2009-07-01 08:00:00' + INTERVAL (seq DIV 24) MONTH + INTERVAL (seq MOD 24) DAY, "
      "'2009-07-01 16:00:00' + INTERVAL (seq DIV 24) MONTH + INTERVAL (seq MOD 24) DAY, 480 "
      "FROM seq_0_to_5015",
      {user_});
  db_.Execute("ANALYZE TABLE `zeiten`");
  const auto plan =
      db_.Query(std::string("ANALYZE ") + kSelectPeriodsBetween,
                {user_, std::string("2026-11-01 00:00:00"), std::string("2026-12-01 00:00:00")});
  ASSERT_EQ(plan.size(), 1u);
  // id, select_type, table, type, possible_keys, key, key_len, ref, rows, r_rows, filtered,
  // r_filtered, Extra
  EXPECT_EQ(plan[0][5], "user_periods");
  EXPECT_EQ(plan[0][9], "24.00");
  // Covering, not "Using index condition" (which reads each row).
  EXPECT_TRUE(Contains("; " + plan[0][12] + ";", "; Using index;")) << plan[0][12];
  EXPECT_TRUE(Contains(Hours("ID=" + LoginIdentifier() + "&Monat=2026-11").body,
                       "Gesamt: <strong>192:00</strong> (192,00 Stunden)"));
}

TEST_F(HoursPageTest, RefusalsAreGermanPagesNotErrors) {
  const std::string id = LoginIdentifier();
  std::string forged = id;
  forged.back() = forged.back() == '0' ? '1' : '0';
  static const char kInvalidMonth[] =
      "<BR>Ungültiger Monat.<BR>Bitte geben Sie den Monat als Jahr und Monat an, zum "
      "Beispiel Monat=2026-11.";
  const struct {
    std::string query;
    const char* message;
  } cases[] = {
      {"ID=" + id + "&Monat=2026-13", kInvalidMonth},
      {"ID=" + id + "&Monat=2026-1", kInvalidMonth},
      {"ID=" + id + "&Monat=11.2026", kInvalidMonth},
      {"ID=" + id + "&Monat=%3Cscript%3E", kInvalidMonth},
      {"ID=" + id + "&Monat=0999-12", kInvalidMonth},
      {"ID=" + forged + "&Monat=2026-11", "Session ungültig"},
      {"Monat=2026-11", "Session ungültig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const CgiOutput out = Hours(c.query);
    EXPECT_EQ(out.status, 200);
    // A refused identifier gets the page that says the login has expired.
    const bool expired = std::string_view(c.message) == "Session ungültig";
    EXPECT_TRUE(Contains(out.body, std::string(expired ? "role=\"alert\">" : "role=\"status\">") +
                                       c.message + "</p>"))
        << out.body;
    EXPECT_FALSE(Contains(out.body, "<script>"));
  }
  // The user is gone: the identifier is no longer a visit.
  db_.Execute("DELETE FROM `user`");
  EXPECT_TRUE(Contains(Hours("ID=" + id).body, "<BR>Session abgelaufen: 127.0.0.1"))
      << Hours("ID=" + id).body;
}

}  // namespace
}  // namespace stempeluhr::testing
