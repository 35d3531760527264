/*
 * Checks how a route pattern is compared with a request path, how RouteTable registers and finds
 * routes, and that ProgramRoutes serves each page with exactly the expected GET and POST handlers.
 */
#include "server/routes.h"

#include <gtest/gtest.h>

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

// A leading slash is optional on either side and a query string is ignored. Case, trailing
// slashes, extra or doubled segments and longer names must all match exactly.
TEST(RouteMatchesTest, LeadingSlashLevelsAndCase) {
  static const struct {
    const char* pattern;
    const char* path;
    bool matches;
  } kCases[] = {
      {"/welcome", "/welcome", true},
      {"/welcome", "welcome", true},
      {"settings", "/settings", true},
      {"settings", "/Settings", false},
      {"settings", "/settings/", false},
      {"settings", "/settings/x", false},
      {"settings", "", false},
      {"settings", "/", false},
      {"settings", "//settings", false},
      {"settings", "/settings?x=1", true},
      {"a/b", "/a/b", true},
      {"a/b", "/a/c", false},
      {"a/b", "/a", false},
      {"settings", "/settingsx", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.path);
    EXPECT_EQ(RouteMatches(c.pattern, c.path), c.matches);
  }
}

// Register lower-cases patterns but Find does not lower-case paths, so duplicates are caught after
// lower-casing. A true third argument marks the one allowed default route, which Find returned
// here for /unknown.
TEST(RouteTableTest, RegistersLowerCasedAndRefusesDuplicates) {
  RouteTable routes;
  routes.Register("Report", {});
  EXPECT_EQ(routes.routes().front().pattern, "report");
  EXPECT_NE(routes.Find("/report"), nullptr);
  EXPECT_EQ(routes.Find("/Report"), nullptr);  // the path keeps its case
  EXPECT_THROW(routes.Register("report", {}), AppError);
  routes.Register("any", {}, true);
  EXPECT_THROW(routes.Register("other", {}, true), AppError);
  EXPECT_EQ(routes.Find("/unknown")->pattern, "any");  // the default route
}

// Every page of the program is reached, each by its one method.
TEST(RouteTableTest, ProgramRoutesServeEveryPage) {
  static const struct {
    const char* path;
    bool get, post;
  } kCases[] = {
      {"/welcome", false, true},   {"/settings", true, false}, {"/report", true, false},
      {"/repperiod", true, false}, {"/hours", true, false},    {"/account", false, true},
      {"/approve", true, false},   {"/sysinfo", true, false},  {"/clock", true, false},
      {"/logout", true, false},    {"/password", true, true},  {"/forgot", true, true},
      {"/reset", true, true},      {"/confirm", true, false},  {"/leave", false, true},
      {"/terminal", true, true},
  };
  const RouteTable routes = ProgramRoutes();
  // The size check ensures that no route exists beyond those listed.
  EXPECT_EQ(routes.routes().size(), std::size(kCases));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const Route* route = routes.Find(c.path);
    ASSERT_NE(route, nullptr);
    // Each handler is tested only for presence.
    EXPECT_EQ(route->handlers.get != nullptr, c.get);
    EXPECT_EQ(route->handlers.post != nullptr, c.post);
  }
}

}  // namespace
}  // namespace stempeluhr
