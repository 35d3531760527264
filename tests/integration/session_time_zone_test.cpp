// The firm's zone on a database server that runs in UTC (the private server
// is started with TZ=UTC): the session's now() is the firm's wall-clock time,
// a kept connection follows a change of the offset, and the web program
// stores its times in the zone of its time_zone setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "shell/settings.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/time_zone.h"
#include "support/cgi_runner.h"
#include "support/process_time_zone.h"
#include "support/test_database.h"

namespace stempeluhr::testing {
namespace {

class SessionTimeZoneTest : public ProcessTimeZoneTest {
 protected:
  // The session's zone and how far its now() lies from UTC, in seconds.
  static std::pair<std::string, std::string> SessionZone(Connection& connection) {
    const auto rows = connection.Select(
        "SELECT @@session.time_zone AS zone, "
        "TIMESTAMPDIFF(SECOND, UTC_TIMESTAMP(), NOW()) AS ahead",
        {});
    return {rows.at(0).TextOrEmpty("zone"), rows.at(0).TextOrEmpty("ahead")};
  }

  static std::string Expected(std::time_t when) { return std::to_string(UtcOffsetSeconds(when)); }

  TestDatabase db_;
};

TEST_F(SessionTimeZoneTest, ServerRunsInUtcSessionRunsInTheFirmsZone) {
  Connection connection(db_.AppSettings());
  EXPECT_EQ(connection.Select("SELECT @@system_time_zone AS z", {}).at(0).TextOrEmpty("z"), "UTC");

  Use(":Europe/Berlin");
  Connection berlin(db_.AppSettings());
  const std::time_t now = std::time(nullptr);
  const auto [zone, ahead] = SessionZone(berlin);
  EXPECT_EQ(zone, SessionTimeZone(now));
  EXPECT_EQ(ahead, Expected(now));
  EXPECT_TRUE(ahead == "3600" || ahead == "7200") << ahead;
}

// A daylight-saving change while a connection is kept: the offset the rules
// give has changed (here by changing the zone, since the clock cannot be
// moved), and the next KeptConnection() of the process's Database follows it.
TEST_F(SessionTimeZoneTest, AKeptConnectionFollowsANewOffset) {
  Use(":Europe/Berlin");
  const Settings settings = Settings::Parse(db_.SettingsText(), "/test/stempeluhr.conf");
  Database database(settings);
  Connection& first = database.KeptConnection();
  EXPECT_EQ(SessionZone(first).second, Expected(std::time(nullptr)));

  for (const char* zone : {":Etc/GMT-3", ":America/St_Johns", ":UTC"}) {
    Use(zone);
    Connection& again = database.KeptConnection();
    EXPECT_EQ(&again, &first);  // the same connection, not a new one
    const auto [session_zone, ahead] = SessionZone(again);
    EXPECT_EQ(session_zone, SessionTimeZone(std::time(nullptr))) << zone;
    EXPECT_EQ(ahead, Expected(std::time(nullptr))) << zone;
  }
}

// The web program reads time_zone from its settings; the process itself
// runs in UTC as a web server may start it. An account's CreateTime is the
// server's now() of the program's session.
TEST_F(SessionTimeZoneTest, TheWebProgramStoresTheFirmsWallClockTime) {
  TempDir dir;
  const std::string config = dir.Write("stempeluhr.conf",
                                       "home_url = /\nsession_key = s\npassword_key = k\n"
                                       "time_zone = Europe/Berlin\n" +
                                           db_.SettingsText());
  const CgiOutput out = CgiPost(config, "/account",
                                FormBody({{"usertxt", "Zeitzone"},
                                          {"Passwrd", "pw"},
                                          {"Email", "z@example.org"},
                                          {"a", "1"},
                                          {"b", "2"}}),
                                {{"TZ", ":UTC"}});
  ASSERT_EQ(out.status, 200) << out.raw;
  const std::int64_t ahead = std::stoll(
      db_.Value("SELECT TIMESTAMPDIFF(SECOND, UTC_TIMESTAMP(), `CreateTime`) FROM `user` "
                "WHERE `Name` = 'Zeitzone'"));
  Use(":Europe/Berlin");
  const long expected = UtcOffsetSeconds(std::time(nullptr));
  // The row was written a moment before UTC_TIMESTAMP() here was read.
  EXPECT_LE(ahead, expected);
  EXPECT_GT(ahead, expected - 60);

  // A zone the machine does not know is the settings' error, not UTC.
  const std::string wrong = dir.Write("wrong.conf",
                                      "home_url = /\nsession_key = s\npassword_key = k\n"
                                      "time_zone = Europe/Berln\n" +
                                          db_.SettingsText());
  const CgiOutput refused = CgiPost(wrong, "/account", "usertxt=x&Passwrd=y&Email=z&a=1&b=2");
  EXPECT_EQ(refused.status, 500);
  EXPECT_NE(refused.body.find("Setting &quot;time_zone&quot;"), std::string::npos) << refused.body;
}

}  // namespace
}  // namespace stempeluhr::testing
