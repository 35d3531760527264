/*
 * Checks HtmlEscape against a table. The characters <, >, &, double quote and single quote become
 * entities, the other characters shown pass through unchanged, and an already escaped text is
 * escaped again.
 */
#include "shell/html_escape.h"

#include <gtest/gtest.h>

namespace stempeluhr {
namespace {

TEST(HtmlEscapeTest, Table) {
  static const struct {
    const char* text;
    const char* expected;
  } kCases[] = {
      {"", ""},
      {"Müller 10.0.0.1", "Müller 10.0.0.1"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
      {"&amp;", "&amp;amp;"},  // escaped once more, never taken as an entity
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HtmlEscape(c.text), c.expected);
  }
}

}  // namespace
}  // namespace stempeluhr
