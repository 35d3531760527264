/*
 * Checks that ReadDatabaseSettings fills DBSettings from parsed settings text. The two timeouts
 * default to 5 and 30 seconds and accept whole numbers from 1 to 86400. The port may be absent or
 * empty, and otherwise must lie between 1 and 65535. A refused value raises an AppError whose
 * message names the key and the path given to Settings::Parse.
 */
#include "store/db_settings.h"

#include <gtest/gtest.h>

#include "shell/settings.h"
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::AppErrorMessage;

// The four settings each test needs, so that only the key under test decides whether the text is
// accepted.
constexpr char kRequired[] = "db_host = h\ndb_user = u\ndb_password = p\ndb_name = n\n";

TEST(DatabaseSettingsTest, TimeoutsDefaultAndAcceptWholeSeconds) {
  const DBSettings defaults = ReadDatabaseSettings(Settings::Parse(kRequired, "s.conf"));
  EXPECT_EQ(defaults.connect_timeout, 5u);
  EXPECT_EQ(defaults.timeout, 30u);

  const DBSettings set = ReadDatabaseSettings(Settings::Parse(
      std::string(kRequired) + "db_connect_timeout = 1\ndb_timeout = 86400\n", "s.conf"));
  EXPECT_EQ(set.connect_timeout, 1u);
  EXPECT_EQ(set.timeout, 86400u);
}

TEST(DatabaseSettingsTest, TimeoutThatIsNotAWholeNumberOfSecondsIsRefused) {
  // 0 would mean "wait forever" to the client library.
  for (const char* value : {"0", "-1", "+3", "abc", "5s", "1.5", "86401", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    for (const char* key : {"db_connect_timeout", "db_timeout"}) {
      const Settings settings = Settings::Parse(std::string(kRequired) + key + " = " + value + "\n",
                                                "/etc/stempeluhr/s.conf");
      EXPECT_EQ(AppErrorMessage([&] { ReadDatabaseSettings(settings); }),
                std::string("Setting \"") + key +
                    "\" in \"/etc/stempeluhr/s.conf\" is not a number of seconds (1 to 86400)");
    }
  }
}

TEST(DatabaseSettingsTest, PortFollowsTheRuleOfAPortInTheHostList) {
  const struct {
    const char* line;
    unsigned port;  // when accepted
  } kAccepted[] = {
      {"", 0}, {"db_port =\n", 0}, {"db_port = 3306\n", 3306}, {"db_port = 65535\n", 65535}};
  for (const auto& c : kAccepted) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ReadDatabaseSettings(Settings::Parse(std::string(kRequired) + c.line, "s.conf")).port,
              c.port);
  }
  // A leading plus or space and trailing letters are refused just like out-of-range numbers, all
  // with one message.
  for (const char* value : {"-1", "3306abc", "70000", "0", "65536", "+3306", " 3306x"}) {
    SCOPED_TRACE(value);
    const Settings settings = Settings::Parse(std::string(kRequired) + "db_port = " + value + "\n",
                                              "/etc/stempeluhr/s.conf");
    EXPECT_EQ(
        AppErrorMessage([&] { ReadDatabaseSettings(settings); }),
        "Setting \"db_port\" in \"/etc/stempeluhr/s.conf\" is not a port number (1 to 65535)");
  }
}

}  // namespace
}  // namespace stempeluhr
