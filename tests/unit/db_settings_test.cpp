#include <gtest/gtest.h>

#include "shell/settings.h"
#include "store/connection.h"
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::AppErrorMessage;

constexpr char kRequired[] = "db_host = h\ndb_user = u\ndb_password = p\ndb_name = n\n";

TEST(DBSetTest, TimeoutsDefaultAndAcceptWholeSeconds) {
  const DBSettings defaults = DBSet(Settings::Parse(kRequired, "s.conf"));
  EXPECT_EQ(defaults.connect_timeout, 5u);
  EXPECT_EQ(defaults.timeout, 30u);

  const DBSettings set = DBSet(Settings::Parse(
      std::string(kRequired) + "db_connect_timeout = 1\ndb_timeout = 86400\n", "s.conf"));
  EXPECT_EQ(set.connect_timeout, 1u);
  EXPECT_EQ(set.timeout, 86400u);
}

TEST(DBSetTest, TimeoutThatIsNotAWholeNumberOfSecondsIsRefused) {
  // 0 would mean "wait forever" to the client library.
  for (const char* value : {"0", "-1", "+3", "abc", "5s", "1.5", "86401", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    for (const char* key : {"db_connect_timeout", "db_timeout"}) {
      const Settings settings = Settings::Parse(std::string(kRequired) + key + " = " + value + "\n",
                                                "/etc/stempeluhr/s.conf");
      EXPECT_EQ(AppErrorMessage([&] { DBSet(settings); }),
                std::string("Setting \"") + key +
                    "\" in \"/etc/stempeluhr/s.conf\" is not a number of seconds (1 to 86400)");
    }
  }
}

}  // namespace
}  // namespace stempeluhr
