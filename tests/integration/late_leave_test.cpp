// A forgotten "Gehen", end to end in both modes: the login of someone
// clocked in since yesterday shows the warning page instead of the plain
// "Gehen" button; "Gehen nachtragen" closes the period at the given time,
// records the request for the office and spends the identifier; a time that
// cannot be right changes nothing; "Meine Stunden" shows what was entered
// and what the office changed. Ordinary clock events leave no trail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/actions_fixture.h"

namespace stempeluhr::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class LateLeaveTest : public ActionsTest {
 protected:
  LateLeaveTest() { templates_.Write("hours.html", "H|%7:s"); }

  // anna, clocked in `hours` hours ago with her open period.
  std::int64_t ClockedInSince(int hours) {
    const std::int64_t anna = AddUser("anna", "pw", "K");
    db_.Execute("UPDATE `user` SET LastTime = now() - INTERVAL ? HOUR", {hours});
    db_.Execute(
        "INSERT INTO `zeiten` (iduser, inTime, ipInTime, mins) "
        "SELECT iduser, LastTime, '192.0.2.1', 0 FROM `user` WHERE iduser = ?",
        {anna});
    return anna;
  }

  // The database's clock moved by `minutes` (negative: back), as a
  // datetime-local field sends it, counted from the clock-in.
  std::string SinceStart(int minutes) {
    return db_.Value(
        "SELECT DATE_FORMAT(LastTime + INTERVAL ? MINUTE, '%Y-%m-%dT%H:%i') FROM `user`",
        {minutes});
  }

  CgiOutput Leave(const std::string& clock, const std::string& at) {
    return Post("/leave", FormBody({{"ID", clock}, {"Gehen", at}}));
  }

  Rows State() {
    Rows rows = db_.Query("SELECT LastIn, LastTime, SessionCounter FROM `user`");
    for (auto& row : db_.Query("SELECT idzeiten, inTime, IFNULL(outTime, '-'), mins FROM zeiten")) {
      rows.push_back(row);
    }
    for (auto& row : db_.Query("SELECT COUNT(*) FROM period_requests")) rows.push_back(row);
    return rows;
  }
};

INSTANTIATE_TEST_SUITE_P(BothModes, LateLeaveTest, ::testing::Values(Mode::kCgi, Mode::kFastCgi),
                         ModeName);

TEST_P(LateLeaveTest, LoginSinceYesterdayWarnsAndOffersBothWays) {
  ClockedInSince(20);
  const std::string page = Login("anna", "pw");
  ASSERT_EQ(page.rfind("V|anna|", 0), 0u) << page;
  // The field's bounds: from the clock-in to now.
  EXPECT_NE(page.find("||" + FirstIdentifier(page) + "|" + SinceStart(0) + "|"), std::string::npos)
      << page;
  EXPECT_NE(FirstIdentifier(page), LastIdentifier(page));

  // "Jetzt gehen" books now, as the clock does; the clock leaves no trail.
  const std::string booked = Get("/settings?ID=" + FirstIdentifier(page)).body;
  EXPECT_NE(booked.find("Gehen gespeichert"), std::string::npos) << booked;
  EXPECT_EQ(db_.Value("SELECT mins >= 1199 FROM zeiten"), "1");
  const std::string again = Login("anna", "pw");
  ASSERT_EQ(again.rfind("K|anna|", 0), 0u) << again;
  Get("/settings?ID=" + FirstIdentifier(again));
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM change_history"), "0");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM period_requests"), "0");

  // Clocked in an hour ago: the plain "Gehen" page.
  EXPECT_EQ(Login("anna", "pw").rfind("G|anna|", 0), 0u);
}

TEST_P(LateLeaveTest, GehenNachtragenClosesThePeriodForTheOfficeToDecide) {
  const std::int64_t anna = ClockedInSince(20);
  const std::string page = Login("anna", "pw");
  const std::string clock = FirstIdentifier(page);
  const std::string view = LastIdentifier(page);
  const std::string at = SinceStart(9 * 60 + 5);

  const std::string done = Leave(clock, at).body;
  EXPECT_NE(done.find("<BR>anna<BR>Gehen am "), std::string::npos) << done;
  EXPECT_NE(done.find(" nachgetragen.<BR>Die Verwaltung bestätigt die Zeit"), std::string::npos);
  const std::string stored = at.substr(0, 10) + " " + at.substr(11) + ":00";
  // The real minutes from the clock-in (to the second) to the given minute.
  EXPECT_EQ(db_.Query("SELECT outTime, mins = TIMESTAMPDIFF(MINUTE, inTime, outTime), ipOutTime "
                      "FROM zeiten")[0],
            (std::vector<std::string>{stored, "1", "192.0.2.7"}));
  EXPECT_EQ(db_.Query("SELECT LastIn, LastTime FROM `user`")[0],
            (std::vector<std::string>{"G", stored}));
  EXPECT_EQ(db_.Query("SELECT idzeiten, iduser, requestedOut, state, requestIP, "
                      "periodIn = (SELECT inTime FROM zeiten) FROM period_requests")[0],
            (std::vector<std::string>{"1", std::to_string(anna), stored, "pending", "192.0.2.7",
                                      "1"}));
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM change_history"), "0");

  // The identifier is spent: nothing twice.
  EXPECT_EQ(Leave(clock, at).body.rfind("<x>", 0), 0u);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM period_requests"), "1");

  // "Meine Stunden" of that month says what was entered and what the
  // office did.
  const std::string month = at.substr(0, 7);
  const std::string fresh = LastIdentifier(Login("anna", "pw"));
  std::string hours = Get("/hours?ID=" + fresh + "&Monat=" + month).body;
  EXPECT_NE(hours.find("nachgetragen am "), std::string::npos) << hours;
  EXPECT_NE(hours.find("noch nicht von der Verwaltung bestätigt"), std::string::npos) << hours;
  db_.Execute("UPDATE period_requests SET state = 'rejected', reason = 'laut Plan'");
  db_.Execute("UPDATE zeiten SET outTime = outTime - INTERVAL 5 MINUTE, mins = 540");
  db_.Execute(
      "INSERT INTO zeiten (iduser, inTime, mins, outTime) "
      "SELECT iduser, inTime - INTERVAL 1 HOUR, 30, inTime - INTERVAL 30 MINUTE FROM zeiten");
  db_.Execute("DELETE FROM zeiten WHERE mins = 30");
  hours = Get("/hours?ID=" + fresh + "&Monat=" + month).body;
  EXPECT_NE(hours.find("von der Verwaltung abgelehnt: laut Plan"), std::string::npos) << hours;
  EXPECT_NE(hours.find("<tr class=\"change\"><td colspan=\"4\">korrigiert am "), std::string::npos)
      << hours;
  EXPECT_NE(hours.find("Von der Verwaltung gelöschte Zeiten:</p>\n<ul class=\"changes\">\n"
                       "<li>gelöscht am "),
            std::string::npos)
      << hours;
  EXPECT_EQ(Get("/hours?ID=" + view + "&Monat=" + month).body.rfind("<x>", 0), 0u);
}

TEST_P(LateLeaveTest, ATimeThatCannotBeRightChangesNothing) {
  ClockedInSince(48);
  const std::string page = Login("anna", "pw");
  ASSERT_EQ(page.rfind("V|anna|", 0), 0u) << page;
  const std::string clock = FirstIdentifier(page);
  const Rows before = State();
  const struct {
    std::string at;
    const char* message;
  } kCases[] = {
      {SinceStart(-1), "Die Zeit liegt vor Ihrem Kommen ("},
      {SinceStart(24 * 60), "Bitte wählen Sie den Tag des Kommens oder heute."},
      {SinceStart(49 * 60), "Die Zeit liegt in der Zukunft."},
      {"gestern", "Bitte geben Sie Tag und Uhrzeit an, zu der Sie gegangen sind."},
      {"", "Bitte geben Sie Tag und Uhrzeit an, zu der Sie gegangen sind."},
  };
  for (const auto& c : kCases) {
    const std::string answer = Leave(clock, c.at).body;
    EXPECT_EQ(answer.rfind("V|anna|", 0), 0u) << answer;
    EXPECT_NE(answer.find("|<p class=\"message\" role=\"alert\">" + std::string(c.message)),
              std::string::npos)
        << c.at << ": " << answer;
  }
  EXPECT_EQ(State(), before);
  // A visit's identifier cannot book, nor can anyone without one.
  EXPECT_EQ(Leave(LastIdentifier(page), SinceStart(60)).body.rfind("<x>", 0), 0u);
  EXPECT_EQ(Leave("", SinceStart(60)).body.rfind("<x>", 0), 0u);
  EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace stempeluhr::testing
