// The judgement of a received identifier before any database access: its
// signature, its purpose, its real age and an issue time ahead of now; and
// whether an account row still is as the identifier saw it. Pure: a signer,
// a clock reading and a row in, the judgement out.
#include "actions/visit.h"

#include <gtest/gtest.h>

#include "security/session_id.h"
#include "security/session_signature.h"
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::AppErrorMessage;

constexpr char kKey[] = "visit-key";
const SessionSigner kSigner{kKey};
constexpr std::uint64_t kCounter = 7;
constexpr std::time_t kJan31Noon = 1769860800;    // 2026-01-31 12:00:00 UTC
constexpr std::time_t kNewYearsEve = 1798761540;  // 2026-12-31 23:59:00 UTC
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kDay = 86400;

constexpr auto kClock = IdentifierPurpose::kClock;
constexpr auto kView = IdentifierPurpose::kView;
constexpr auto kActivation = IdentifierPurpose::kActivation;
constexpr auto kReset = IdentifierPurpose::kPasswordReset;
constexpr auto kConfirmation = IdentifierPurpose::kMailConfirmation;

// What the login issues for user 42 in state "G" at `issued`.
std::string Issued(std::time_t issued, const std::string& state = "G",
                   IdentifierPurpose purpose = kView, std::uint64_t binding = kCounter) {
  return SignSessionID(CodeSessionID(state, "42", LocalClockAt(issued)),
                       {issued, purpose, binding}, kKey);
}

const IdentifierStamp kViewStamp{kJan31Noon, kView, kCounter};

TEST(JudgeVisitTest, AgeIsRealElapsedTimeFromTheSignedIssueTime) {
  static const struct {
    const char* what;
    std::time_t issued;
    std::time_t now;
    std::int32_t max_age;
    bool fresh;
    std::int32_t age;
  } kCases[] = {
      {"just issued", kJan31Noon, kJan31Noon, 2, true, 0},
      {"at the limit", kJan31Noon, kJan31Noon + 2 * kMinute, 2, true, 2},
      {"a second past it", kJan31Noon, kJan31Noon + 2 * kMinute + 1, 2, false, 3},
      {"report period page", kJan31Noon, kJan31Noon + 5 * kMinute, 5, true, 5},
      {"activation link, a day", kJan31Noon, kJan31Noon + kDay, 1440, true, 1440},
      {"activation link, a day and a second", kJan31Noon, kJan31Noon + kDay + 1, 1440, false, 1441},
      // Its minute of the month lies ahead on the 15th of the next month:
      // counted by that, it would be fresh for most of February.
      {"from the previous month", kJan31Noon, kJan31Noon + 15 * kDay, 2, false, 15 * 1440},
      {"from the previous month, activation", kJan31Noon, kJan31Noon + 15 * kDay, 1440, false,
       15 * 1440},
      {"across the new year", kNewYearsEve, kNewYearsEve + 2 * kMinute, 2, true, 2},
      {"a year old", kNewYearsEve - 365 * kDay, kNewYearsEve, 1440, false, 365 * 1440},
      {"ahead within the clock skew", kJan31Noon + kMinute, kJan31Noon, 2, true, -1},
      {"ahead beyond the clock skew", kJan31Noon + kMinute + 1, kJan31Noon, 2, false, -1},
      {"made for the day after", kJan31Noon + kDay, kJan31Noon, 1440, false, -1440},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Visit visit = JudgeVisit(Issued(c.issued), &kSigner, c.now, c.max_age, {kView});
    EXPECT_EQ(visit.fresh, c.fresh);
    EXPECT_EQ(visit.age, c.age);
    EXPECT_EQ(visit.state, "G");
    EXPECT_EQ(visit.user, "42");
    EXPECT_EQ(visit.stamp, (IdentifierStamp{c.issued, kView, kCounter}));
  }
}

// An identifier is accepted only for what it was issued for: the one of the
// hours page cannot book, a mailed link opens no page of a visit.
TEST(JudgeVisitTest, OnlyForThePurposeItWasIssuedFor) {
  static const struct {
    IdentifierPurpose issued_for;
    std::initializer_list<IdentifierPurpose> accepted;
    bool fresh;
  } kCases[] = {
      {kClock, {kClock}, true},          {kView, {kClock}, false},
      {kView, {kView}, true},            {kClock, {kView}, false},
      {kView, {kClock, kView}, true},    {kActivation, {kView}, false},
      {kReset, {kClock, kView}, false},  {kConfirmation, {kConfirmation}, true},
      {kReset, {kConfirmation}, false},  {kActivation, {kActivation}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<char>(c.issued_for));
    EXPECT_EQ(JudgeVisit(Issued(kJan31Noon, "G", c.issued_for), &kSigner, kJan31Noon, 60,
                         c.accepted)
                  .fresh,
              c.fresh);
  }
}

Row UserRow(const std::string& state, const std::string& counter, const std::string& pwd,
            std::optional<std::string> waiting_address) {
  Row row;
  row.names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
      "iduser", "LastIn", "SessionCounter", "PasswordChanges", "pwd", "NewMailAdress"});
  row.values = {"42", state, counter, "3", pwd, std::move(waiting_address)};
  return row;
}

// A visit's pages and the activation link are spent by every event that
// increases the session counter, and by a change of state; mailed reset and
// confirmation links outlive clock events and are spent by a change of what
// they are bound to.
TEST(StillValidForTest, EachPurposeIsBoundToItsOwnValue) {
  const Row row = UserRow("G", "7", "cipher-text", "neu@example.org");
  static const struct {
    const char* what;
    std::string state;
    IdentifierPurpose purpose;
    std::uint64_t binding;
    bool valid;
  } kCases[] = {
      {"clock, as issued", "G", kClock, 7, true},
      {"clock, counter gone up since", "G", kClock, 6, false},
      {"clock, other state", "K", kClock, 7, false},
      {"view, as issued", "G", kView, 7, true},
      {"view, after a logout", "G", kView, 6, false},
      {"activation, after activation", "Z", kActivation, 7, false},
      {"reset, as mailed", "K", kReset, PasswordResetBinding("3", "cipher-text"), true},
      {"reset, after a password change", "G", kReset, PasswordResetBinding("2", "cipher-text"),
       false},
      {"reset, another stored form", "G", kReset, PasswordResetBinding("3", "other"), false},
      {"confirmation, as mailed", "K", kConfirmation, MailConfirmationBinding("neu@example.org"),
       true},
      {"confirmation, another address waits", "G", kConfirmation,
       MailConfirmationBinding("alt@example.org"), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Visit visit;
    visit.state = c.state;
    visit.stamp = IdentifierStamp{kJan31Noon, c.purpose, c.binding};
    EXPECT_EQ(StillValidFor(row, visit), c.valid);
  }
  // Confirmed (no address waits): no confirmation link is valid.
  Visit confirmation;
  confirmation.state = "G";
  confirmation.stamp =
      IdentifierStamp{kJan31Noon, kConfirmation, MailConfirmationBinding("neu@example.org")};
  EXPECT_FALSE(StillValidFor(UserRow("G", "7", "x", std::nullopt), confirmation));
  // An unsigned activation link: the state letter alone.
  Visit unsigned_link;
  unsigned_link.state = "Z";
  EXPECT_TRUE(StillValidFor(UserRow("Z", "0", "x", std::nullopt), unsigned_link));
  EXPECT_FALSE(StillValidFor(UserRow("G", "1", "x", std::nullopt), unsigned_link));
}

// Deactivation counts the session counter up, so every identifier of the
// account no longer holds; a signed one was still issued to this very
// account, and its holder is told that it is closed. An unsigned activation
// link proves nothing but its state letter.
TEST(JudgeAccountTest, DeactivationIsToldToTheHolderOfASignedIdentifier) {
  auto row = [](const std::string& state, const char* counter, const char* deactivated_at) {
    Row user = UserRow(state, counter, "cipher-text", std::nullopt);
    std::vector<std::string> names = *user.names;
    names.push_back("DeactivatedAt");
    user.names = std::make_shared<const std::vector<std::string>>(std::move(names));
    user.values.push_back(deactivated_at == nullptr ? std::nullopt
                                                    : std::optional<std::string>(deactivated_at));
    return user;
  };
  auto signed_visit = [](const std::string& state, IdentifierPurpose purpose,
                         std::uint64_t binding) {
    Visit visit;
    visit.state = state;
    visit.stamp = IdentifierStamp{kJan31Noon, purpose, binding};
    return visit;
  };
  Visit unsigned_link;
  unsigned_link.state = "Z";
  constexpr const char* kActive = nullptr;
  constexpr const char* kSince = "2026-01-31 11:00:00";
  static const struct {
    const char* what;
    Row user;
    Visit visit;
    AccountCheck check;
  } kCases[] = {
      {"active, as issued", row("G", "7", kActive), signed_visit("G", kClock, 7),
       AccountCheck::kValid},
      {"active, spent", row("G", "8", kActive), signed_visit("G", kClock, 7),
       AccountCheck::kSpent},
      {"deactivated, its clock identifier", row("G", "8", kSince), signed_visit("G", kClock, 7),
       AccountCheck::kDeactivated},
      {"deactivated while clocked in", row("G", "9", kSince), signed_visit("K", kView, 7),
       AccountCheck::kDeactivated},
      {"deactivated, a reset link", row("G", "8", kSince),
       signed_visit("G", kReset, PasswordResetBinding("3", "cipher-text")),
       AccountCheck::kDeactivated},
      {"deactivated, unsigned activation link", row("Z", "1", kSince), unsigned_link,
       AccountCheck::kDeactivated},
      {"deactivated, unsigned link of another state", row("G", "1", kSince), unsigned_link,
       AccountCheck::kSpent},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JudgeAccount(c.user, c.visit), c.check);
  }
}

TEST(JudgeVisitTest, WithoutAValidSignatureNothingIsFresh) {
  const std::string good = Issued(kJan31Noon);
  std::string other_user = good;
  other_user[7] = '3';
  std::string other_time = good;
  other_time[23] = other_time[23] == '1' ? '2' : '1';
  static const struct {
    const char* what;
    std::string identifier;
  } kCases[] = {
      {"another user's number", other_user},
      {"another issue time", other_time},
      {"the 14 digits alone", good.substr(0, 14)},
      {"signed under another key",
       SignSessionID(good.substr(0, 14), kViewStamp, "other")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Visit visit = JudgeVisit(c.identifier, &kSigner, kJan31Noon, 1440, {kView});
    EXPECT_FALSE(visit.fresh);
    EXPECT_EQ(visit.stamp, std::nullopt);
    // The age shown is that of the 14 digits, as before signatures.
    EXPECT_EQ(visit.age, DecodeSessionID(c.identifier, LocalClockAt(kJan31Noon)).age);
  }
  const Visit none = JudgeVisit("", &kSigner, kJan31Noon, 1440, {kView});
  EXPECT_FALSE(none.fresh);
  EXPECT_EQ(none.age, 46080);
  EXPECT_EQ(none.state, "");
  EXPECT_EQ(AppErrorMessage([] { JudgeVisit("12000042", &kSigner, kJan31Noon, 2, {kView}); }),
            "\"\" is an invalid integer");
  const SessionSigner without_key("");
  EXPECT_EQ(AppErrorMessage([&] { JudgeVisit(Issued(kJan31Noon), &without_key, kJan31Noon, 2, {kView}); }),
            "Setting \"session_key\" is empty");
}

// An outside mail process that cannot sign: the 14 digits are judged by
// their minute of the month, and a signed link still by its exact time.
TEST(JudgeVisitTest, UnsignedActivationLinksWhenNoSignatureIsRequired) {
  const std::string link = Issued(kJan31Noon, "Z", kActivation, 0);
  const Visit unsigned_link =
      JudgeVisit(link.substr(0, 14), nullptr, kJan31Noon + kMinute, 1440, {kActivation}, false);
  EXPECT_TRUE(unsigned_link.fresh);
  EXPECT_EQ(unsigned_link.age, 1);
  EXPECT_EQ(unsigned_link.state, "Z");
  EXPECT_EQ(unsigned_link.stamp, std::nullopt);
  const Visit signed_link =
      JudgeVisit(link, &kSigner, kJan31Noon + 15 * kDay, 1440, {kActivation}, false);
  EXPECT_FALSE(signed_link.fresh);
  EXPECT_EQ(signed_link.age, 15 * 1440);
  EXPECT_TRUE(JudgeVisit(link, &kSigner, kJan31Noon, 1440, {kActivation}, false).fresh);
}

}  // namespace
}  // namespace stempeluhr
