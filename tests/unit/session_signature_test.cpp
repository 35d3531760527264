#include "security/session_signature.h"

#include <gtest/gtest.h>

#include <cctype>

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

constexpr char kKey[] = "test-key";
constexpr char kIdentifier[] = "12000042020705";

TEST(SessionSignatureTest, KnownAnswers) {
  // First 8 bytes of HMAC-SHA256, computed with another implementation.
  EXPECT_EQ(SignSessionID(kIdentifier, kKey), "12000042020705919f840f0bd81e45");
  EXPECT_EQ(SignSessionID("38000007001440", "k"), "3800000700144042494ef77547ec3f");
}

TEST(SessionSignatureTest, AcceptsOnlyTheUnchangedSignedIdentifier) {
  const std::string good = SignSessionID(kIdentifier, kKey);
  ASSERT_EQ(good.size(), kSessionDigits + kSignatureHexDigits);
  EXPECT_TRUE(CheckSessionSignature(good, kKey));

  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const struct {
    const char* what;
    std::string value;
  } kRefused[] = {
      {"other user number", "12000043020705" + good.substr(14)},
      {"other state code", "10000042020705" + good.substr(14)},
      {"other minute", "12000042020706" + good.substr(14)},
      {"signature digit changed", good.substr(0, 29) + (good[29] == '0' ? "1" : "0")},
      {"first signature digit changed", good.substr(0, 14) + (good[14] == '0' ? "1" : "0") + good.substr(15)},
      {"uppercase hex", upper},
      {"bare identifier", kIdentifier},
      {"one digit short", good.substr(0, 29)},
      {"one digit more", good + "0"},
      {"empty", ""},
      {"signed under another key", SignSessionID(kIdentifier, "other-key")},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(CheckSessionSignature(c.value, kKey));
  }
}

TEST(SessionSignatureTest, EmptyKeyIsAnErrorNamingTheSetting) {
  for (const auto& run : {+[] { SignSessionID(kIdentifier, ""); },
                          +[] { CheckSessionSignature("12000042020705919f840f0bd81e45", ""); },
                          +[] { CheckSessionSignature("short", ""); }}) {
    try {
      run();
      ADD_FAILURE() << "no AppError";
    } catch (const AppError& e) {
      EXPECT_STREQ(e.what(), "Setting \"session_key\" is empty");
    }
  }
}

}  // namespace
}  // namespace stempeluhr
