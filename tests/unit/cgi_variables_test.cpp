/*
 * Checks CgiVariables built from a null-terminated array of "NAME=value" entries, as the
 * environment holds them. An entry splits at its first "=", an entry without "=" is dropped, the
 * first of a repeated name wins and an empty name is kept. Names are found only by their exact
 * spelling and case, and a null array gives an empty set. Two sets count as equal when every name
 * finds the same value in both, whatever the order and ignoring later duplicates.
 */
#include "shell/cgi_variables.h"

#include <gtest/gtest.h>

namespace stempeluhr {
namespace {

TEST(CgiVariablesTest, ReadsEntriesAsTheEnvironmentHoldsThem) {
  const char* const entries[] = {"REQUEST_METHOD=POST",
                                 "QUERY_STRING=ID=7&a==b",  // only the first "=" separates
                                 "NO_EQUALS_SIGN",
                                 "EMPTY=",
                                 "REMOTE_ADDR=10.0.0.1",
                                 "REMOTE_ADDR=10.6.6.6",  // a repeated name: the first counts
                                 "=nameless",
                                 nullptr};
  const CgiVariables variables = CgiVariables::FromEntries(entries);
  static const struct {
    const char* name;
    std::optional<std::string_view> value;
  } kCases[] = {
      {"REQUEST_METHOD", "POST"}, {"QUERY_STRING", "ID=7&a==b"}, {"EMPTY", ""},
      {"REMOTE_ADDR", "10.0.0.1"}, {"", "nameless"},             {"NO_EQUALS_SIGN", std::nullopt},
      {"request_method", std::nullopt}, {"REMOTE", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(variables.Find(c.name), c.value);
  }
  EXPECT_EQ(CgiVariables::FromEntries(nullptr), CgiVariables());
}

TEST(CgiVariablesTest, EqualWhenTheyFindTheSameValues) {
  const CgiVariables a = {{"A", "1"}, {"B", ""}};
  EXPECT_EQ(a, (CgiVariables{{"B", ""}, {"A", "1"}}));
  // The second A is never found, since the first one wins, so it leaves the two sets equal.
  EXPECT_EQ(a, (CgiVariables{{"A", "1"}, {"B", ""}, {"A", "2"}}));
  EXPECT_NE(a, (CgiVariables{{"A", "1"}}));
  EXPECT_NE(a, (CgiVariables{{"A", "1"}, {"B", "x"}}));
  EXPECT_NE(a, (CgiVariables{{"A", "1"}, {"B", ""}, {"C", ""}}));
}

}  // namespace
}  // namespace stempeluhr
