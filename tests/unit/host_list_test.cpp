/*
 * Checks DBHostList, which turns a comma-separated host setting into host and port pairs in their
 * given order and uses the default port where none is named. Any port outside 1 to 65535 or not
 * made of digits is refused with one fixed message.
 */
#include "store/host_list.h"

#include <gtest/gtest.h>

#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::AppErrorMessage;

TEST(DBHostListTest, HostsInOrderWithTheirPorts) {
  // Blanks around items are trimmed and empty items dropped, yet a wholly empty text still yields
  // one host with an empty name.
  const struct {
    const char* text;
    std::vector<DBHost> hosts;
  } kCases[] = {
      {"db1", {{"db1", 3306}}},
      {"", {{"", 3306}}},
      {"db1, db2:3307, db3", {{"db1", 3306}, {"db2", 3307}, {"db3", 3306}}},
      {" 127.0.0.1:4001 ,127.0.0.1:4002,, ", {{"127.0.0.1", 4001}, {"127.0.0.1", 4002}}},
      {"localhost", {{"localhost", 3306}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DBHostList(c.text, 3306), c.hosts);
  }
}

TEST(DBHostListTest, PortThatIsNotANumberIsRefused) {
  for (const char* text :
       {"db1:", "db1:0", "db1:65536", "db1:33x", "db1, db2:-1", "db:99999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(AppErrorMessage([&] { DBHostList(text, 0); }),
              "Setting \"db_host\" names a port that is not a number from 1 to 65535");
  }
}

}  // namespace
}  // namespace stempeluhr
