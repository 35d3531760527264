/*
 * Checks ParseServerOptions on argument lists. Accepted lists give listen, workers and
 * max_requests, left empty and zero when not given; refused lists give no options and a message in
 * the error text.
 */
#include "server/server_options.h"

#include <gtest/gtest.h>

namespace stempeluhr {
namespace {

// --workers must be 1 to 256, while --max-requests accepts 0, which its message calls no limit; a
// missing or empty value and any unknown argument are refused.
TEST(ServerOptions, AcceptedAndRefused) {
  static const struct {
    std::vector<std::string> arguments;
    const char* listen;
    int workers;
    long max_requests;
    const char* error;  // nullptr: accepted
  } kCases[] = {
      {{}, "", 0, 0, nullptr},
      {{"--listen", "/run/s.sock"}, "/run/s.sock", 0, 0, nullptr},
      {{"--listen", "127.0.0.1:9000", "--workers", "4", "--max-requests", "1000"},
       "127.0.0.1:9000",
       4,
       1000,
       nullptr},
      {{"--workers", "256", "--max-requests", "0"}, "", 256, 0, nullptr},
      {{"--workers", "0"}, "", 0, 0, "--workers needs a number from 1 to 256"},
      {{"--workers", "257"}, "", 0, 0, "--workers needs a number from 1 to 256"},
      {{"--workers", "2x"}, "", 0, 0, "--workers needs a number from 1 to 256"},
      {{"--workers", "-1"}, "", 0, 0, "--workers needs a number from 1 to 256"},
      {{"--max-requests", ""}, "", 0, 0, "--max-requests needs a number of requests (0: no limit)"},
      {{"--listen", ""}, "", 0, 0, "--listen needs a socket path or host:port"},
      {{"--listen"}, "", 0, 0, "--listen needs a value"},
      {{"--port", "80"}, "", 0, 0, "unknown argument \"--port\""},
      {{"word"}, "", 0, 0, "unknown argument \"word\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    std::string error;
    const auto options = ParseServerOptions(c.arguments, error);
    // A row with an expected error also requires that no options come back.
    if (c.error != nullptr) {
      EXPECT_FALSE(options);
      EXPECT_EQ(error, c.error);
      continue;
    }
    // The error text is printed when a row meant to be accepted fails to parse.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->listen, c.listen);
    EXPECT_EQ(options->workers, c.workers);
    EXPECT_EQ(options->max_requests, c.max_requests);
  }
}

}  // namespace
}  // namespace stempeluhr
