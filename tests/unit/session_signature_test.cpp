/*
 * Tests the signed session identifier. SignSessionID appends to the 14-character identifier a
 * 10-digit issue time, a purpose digit, a 13-digit binding and 16 lowercase hex signature
 * characters, 54 in all. CheckSessionSignature gives back the stamp only when every character
 * still matches. The 40-bit link bindings, the empty key error and age in minutes from the issue
 * time are covered too.
 */
#include "security/session_signature.h"

#include <gtest/gtest.h>

#include <cctype>

#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::AppErrorMessage;

constexpr char kKey[] = "test-key";
constexpr char kIdentifier[] = "12000042020705";
// 14 March 2014 09:05:00 UTC, for a page of the visit, under session
// counter 42.
const IdentifierStamp kStamp{1394787900, IdentifierPurpose::kView, 42};

TEST(SessionSignatureTest, KnownAnswers) {
  // First 8 bytes of HMAC-SHA256 of the 38 digits, computed with another
  // implementation.
  EXPECT_EQ(SignSessionID(kIdentifier, kStamp, kKey),
            "12000042020705139478790020000000000042bd7bcd27cafbe05c");
  // kActivation is written as purpose digit 3, as kView is as 2, and counter 0 gives a binding of
  // 13 zeros.
  EXPECT_EQ(SignSessionID("38000007001440", {1393628400, IdentifierPurpose::kActivation, 0}, "k"),
            "38000007001440139362840030000000000000b22392560dfefa84");
}

TEST(SessionSignatureTest, LinkBindingsAreTheFirst40BitsOfSha256) {
  // Computed with another implementation.
  EXPECT_EQ(MailConfirmationBinding("neu@example.org"), 275309839389U);
  EXPECT_EQ(PasswordResetBinding("3", "pwdtext"), 488878432722U);
  // The first argument enters the hash, so a different value gives a different binding.
  EXPECT_NE(PasswordResetBinding("4", "pwdtext"), PasswordResetBinding("3", "pwdtext"));
}

TEST(SessionSignatureTest, GivesTheStampOfOnlyTheUnchangedSignedIdentifier) {
  const std::string good = SignSessionID(kIdentifier, kStamp, kKey);
  ASSERT_EQ(good.size(), kSignedIdentifierSize);
  EXPECT_EQ(CheckSessionSignature(good, kKey), kStamp);

  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // `good` with the character at `at` changed into another digit.
  auto changed = [&](std::size_t at) {
    // Positions 1, 7, 13, 23, 24, 37 and 38 fall in the state code, user number, minute, issue
    // time, purpose, binding and signature; toggling between 1 and 2 always gives a different
    // character.
    std::string text = good;
    text[at] = text[at] == '1' ? '2' : '1';
    return text;
  };
  const std::string signature = good.substr(38);
  // A later issue time, purpose 9, or a zero binding under the old signature is refused, as are
  // uppercase hex, any other length and a valid text signed under another key.
  static const struct {
    const char* what;
    std::string value;
  } kRefused[] = {
      {"other user number", changed(7)},
      {"other state code", changed(1)},
      {"other minute", changed(13)},
      {"other issue time", changed(23)},
      {"later issue time", "12000042020705139478850020000000000042" + signature},
      {"other purpose", changed(24)},
      {"unknown purpose", "12000042020705139478790090000000000042" + signature},
      {"other binding", changed(37)},
      {"no binding", "12000042020705139478790020000000000000" + signature},
      {"last signature digit changed", changed(53)},
      {"first signature digit changed", changed(38)},
      {"uppercase hex", upper},
      {"letters in the issue time", "1200004202070513947879a020000000000042" + signature},
      {"bare identifier", kIdentifier},
      {"the 30 characters of an earlier installation", "12000042020705919f840f0bd81e45"},
      {"one digit short", good.substr(0, 53)},
      {"one digit more", good + "0"},
      {"empty", ""},
      {"signed under another key", SignSessionID(kIdentifier, kStamp, "other-key")},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckSessionSignature(c.value, kKey), std::nullopt);
  }
}

// An identifier of other than 14 characters, a negative or eleven-digit issue time, a binding
// above kMaxBinding, and purpose digits 0 and 7 are refused. The largest accepted values fill
// their fields with nines, with purpose 5 for kMailConfirmation; the smallest fill them with
// zeros, with kClock as 1.
TEST(SessionSignatureTest, FieldsThatDoNotFitAreAnError) {
  EXPECT_EQ(AppErrorMessage([] { SignSessionID("1200004202070", kStamp, kKey); }),
            "A session identifier has 14 characters, not 13");
  static const IdentifierStamp kBad[] = {
      {-1, IdentifierPurpose::kClock, 0},
      {10'000'000'000, IdentifierPurpose::kClock, 0},
      {1, IdentifierPurpose::kClock, kMaxBinding + 1},
      {1, static_cast<IdentifierPurpose>('0'), 0},
      {1, static_cast<IdentifierPurpose>('7'), 0},
  };
  for (const IdentifierStamp& stamp : kBad) {
    SCOPED_TRACE(stamp.issued_at);
    EXPECT_EQ(AppErrorMessage([&] { SignSessionID(kIdentifier, stamp, kKey); }),
              "The issue time or state of a session identifier does not fit its fields");
  }
  EXPECT_EQ(SignSessionID(kIdentifier, {9'999'999'999, IdentifierPurpose::kMailConfirmation,
                                         kMaxBinding},
                          kKey)
                .substr(14, 24),
            "999999999959999999999999");
  EXPECT_EQ(SignSessionID(kIdentifier, {0, IdentifierPurpose::kClock, 0}, kKey).substr(14, 24),
            "000000000010000000000000");
}

// The key is checked even for a text too short to be signed, which reports the empty setting
// instead of being refused.
TEST(SessionSignatureTest, EmptyKeyIsAnErrorNamingTheSetting) {
  const std::string good = SignSessionID(kIdentifier, kStamp, kKey);
  for (const std::function<void()>& run :
       {std::function<void()>([] { SignSessionID(kIdentifier, kStamp, ""); }),
        std::function<void()>([&] { CheckSessionSignature(good, ""); }),
        std::function<void()>([] { CheckSessionSignature("short", ""); })}) {
    EXPECT_EQ(AppErrorMessage(run), "Setting \"session_key\" is empty");
  }
}

// Age in real elapsed minutes, a begun minute counting whole, so that "not
// older than 2 minutes" means at most 120 seconds; ahead of now only within
// one minute of clock skew.
TEST(IdentifierAgeTest, RealElapsedMinutes) {
  const IdentifierStamp stamp{1'000'000'000, IdentifierPurpose::kClock, 0};
  static const struct {
    std::int64_t elapsed;
    std::int32_t age;
    bool ahead;
  } kCases[] = {
      {0, 0, false},        {1, 1, false},    {59, 1, false},   {60, 1, false},
      {61, 2, false},       {120, 2, false},  {121, 3, false},  {86400, 1440, false},
      {86401, 1441, false}, {-1, 0, false},   {-59, 0, false},  {-60, -1, false},
      {-61, -1, true},      {-120, -2, true}, {-121, -2, true},
  };
  // A positive difference counts a begun minute whole, so 61 seconds give 2, while a negative one
  // is cut toward zero, so -61 gives -1; only more than 60 seconds ahead counts as issued ahead.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(AgeMinutes(stamp, stamp.issued_at + c.elapsed), c.age);
    EXPECT_EQ(IssuedAheadOf(stamp, stamp.issued_at + c.elapsed), c.ahead);
  }
  // A month and a year later: no wrap of a minute-of-the-month value.
  EXPECT_EQ(AgeMinutes(stamp, stamp.issued_at + 31LL * 86400), 31 * 1440);
  EXPECT_EQ(AgeMinutes(stamp, stamp.issued_at + 366LL * 86400), 366 * 1440);
  // Issued at 9999999999 and checked at time 0, the difference of -9999999999 seconds cut toward
  // zero gives -166666666 minutes.
  EXPECT_EQ(AgeMinutes({9'999'999'999, IdentifierPurpose::kClock, 0}, 0), -166666666);
}

}  // namespace
}  // namespace stempeluhr
