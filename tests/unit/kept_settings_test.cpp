#include "server/kept_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/app_error.h"
#include "support/cgi_runner.h"

namespace stempeluhr {
namespace {

using testing::TempDir;

TEST(KeptSettings, ReadAgainOnlyWhenSomethingChanged) {
  TempDir dir;
  const std::string first = dir.Write("a.conf", "home_url = /one/\n");
  const std::string other = dir.Write("b.conf", "home_url = /other/\n");
  KeptSettings kept;
  EXPECT_TRUE(kept.Stale(first));
  kept.Load(first);
  EXPECT_FALSE(kept.Stale(first));
  EXPECT_EQ(kept.current().Get("home_url"), "/one/");

  EXPECT_TRUE(kept.Stale(other));  // another file named by the request
  kept.RequestReload();            // SIGHUP
  EXPECT_TRUE(kept.Stale(first));
  kept.Load(first);
  EXPECT_FALSE(kept.Stale(first));

  // An edit of the same length and modification time still shows (the
  // change time and the inode of a replaced file differ).
  const auto written = std::filesystem::last_write_time(first);
  dir.Write("a.conf", "home_url = /two/\n");
  std::filesystem::last_write_time(first, written);
  EXPECT_TRUE(kept.Stale(first));
  kept.Load(first);
  EXPECT_EQ(kept.current().Get("home_url"), "/two/");

  // A file that went away is read again, so its error is the one shown.
  std::filesystem::remove(first);
  EXPECT_TRUE(kept.Stale(first));
  EXPECT_THROW(kept.Load(first), AppError);
  EXPECT_TRUE(kept.Stale(first));
}

}  // namespace
}  // namespace stempeluhr
