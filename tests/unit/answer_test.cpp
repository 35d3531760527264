// The headers of every answer against the pages they cover: the policy must
// allow the inline style of the 404 and 500 pages, and nothing else inline.
#include "shell/answer.h"

#include <gtest/gtest.h>
#include <nettle/base64.h>
#include <nettle/sha2.h>

#include <string>
#include <string_view>

#include "shell/app_error.h"
#include "shell/error_pages.h"

namespace stempeluhr {
namespace {

// "sha256-" and the base64 of the digest, as a policy names an inline text.
std::string PolicyHash(std::string_view text) {
  // Hashes the text byte for byte as given, so the style cut out of a page must match exactly what
  // the policy covers, whitespace included.
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  // A 32-byte digest encodes to 44 base64 characters, the last one a padding "=", and the policy
  // keeps that padding.
  std::string encoded(BASE64_ENCODE_RAW_LENGTH(sizeof digest), '\0');
  base64_encode_raw(encoded.data(), sizeof digest, digest);
  return "sha256-" + encoded;
}

std::string HeaderLine(const std::string& answer, std::string_view name) {
  // Putting the CRLF before the name means only a header at the start of a line matches. The first
  // line never matches, and neither does a longer name that merely ends in the one searched for.
  const std::size_t at = answer.find("\r\n" + std::string(name) + ": ");
  if (at == std::string::npos) return "(none)";
  // Skips the CRLF, the name and the ": " after it. A value on the last line with no CRLF runs to
  // the end of the text, because find then returns npos.
  const std::size_t start = at + 2 + name.size() + 2;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

TEST(AnswerHeadersTest, PolicyAllowsTheInlineStyleOfTheShellPagesByItsHash) {
  static const struct {
    const char* name;
    std::string page;
  } kPages[] = {
      {"404", NotFoundPage("/")},
      {"500", ErrorPage("x", "y")},
      {"500 of a failure", ErrorAnswer(AppError("kaputt")).body},
  };
  for (const auto& c : kPages) {
    SCOPED_TRACE(c.name);
    const std::size_t open = c.page.find("<style>");
    ASSERT_NE(open, std::string::npos);
    const std::size_t start = open + std::string_view("<style>").size();
    const std::string style = c.page.substr(start, c.page.find("</style>", start) - start);
    // Both checks begin after the first style tag. A second style element or a style attribute
    // further on would need a hash of its own in the policy.
    EXPECT_EQ(c.page.find("<style", start), std::string::npos) << "a second inline style";
    EXPECT_EQ(c.page.find("style=", start), std::string::npos) << "an inline style attribute";
    EXPECT_EQ(c.page.find("<script"), std::string::npos);

    // Every page is wrapped as a 404, whatever it stands for, because the expected policy depends
    // only on the hash of the page's style.
    const std::string answer = CgiAnswerText(Answer{404, "Not Found", c.page});
    EXPECT_EQ(HeaderLine(answer, "Content-Security-Policy"),
              "default-src 'self'; style-src 'self' '" + PolicyHash(style) +
                  "'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'; "
                  "form-action 'self'");
  }
}

}  // namespace
}  // namespace stempeluhr
