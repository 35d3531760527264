/*
 * Checks InputRefusal, which takes pairs of a value and its limit and returns a German refusal
 * message for the first value that breaks its limit, or nothing when all fit. The table tests each
 * limit right at its edge. The name limit counts characters, so 100 two-byte umlauts pass. The
 * password limit counts bytes, so 58 umlauts reach exactly 116.
 */
#include "security/input_limits.h"

#include <gtest/gtest.h>

#include <string>

#include "security/password_cipher.h"

namespace stempeluhr {
namespace {

// This is the message for the too-long name, used where a later value is also bad.
constexpr char kTooLongName[] =
    "<BR>Eingabe abgelehnt:<BR>Benutzername ist zu lang<BR>(höchstens 100 Zeichen).<BR>Aktion "
    "abgebrochen !";

TEST(InputRefusalTest, LimitsAtTheirEdge) {
  const std::string umlaut = "\xC3\xA4";
  static const struct {
    const char* what;
    std::string value;
    // Each case refers to one of the named limit constants.
    const InputLimit& limit;
    bool refused;
  } kCases[] = {
      {"name of 100 characters", std::string(100, 'n'), kNameLimit, false},
      {"name of 101", std::string(101, 'n'), kNameLimit, true},
      {"name of 100 umlauts (200 bytes)",
       [&] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += umlaut;
         return s;
       }(),
       kNameLimit, false},
      {"mail address of 255", std::string(255, 'm'), kMailLimit, false},
      {"mail address of 256", std::string(256, 'm'), kMailLimit, true},
      {"password of 116 bytes", std::string(116, 'p'), kPasswordLimit, false},
      {"password of 117 bytes", std::string(117, 'p'), kPasswordLimit, true},
      {"password of 58 umlauts (116 bytes)",
       [&] {
         std::string s;
         for (int i = 0; i < 58; ++i) s += umlaut;
         return s;
       }(),
       kPasswordLimit, false},
      {"period of 32", std::string(32, '1'), kPeriodLimit, false},
      {"period of 33", std::string(33, '1'), kPeriodLimit, true},
      {"address of 255", std::string(255, '1'), kAddressLimit, false},
      {"empty", "", kNameLimit, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each value is checked alone as a one-pair list.
    EXPECT_EQ(InputRefusal({{c.value, c.limit}}).has_value(), c.refused);
  }
}

// The password limit is the longest whose stored form fits `pwd`.
TEST(InputRefusalTest, PasswordLimitFitsTheColumn) {
  EXPECT_LE(Encrypt(std::string(kPasswordLimit.max, 'p'), "k").size(), 255u);
  EXPECT_GT(Encrypt(std::string(kPasswordLimit.max + 1, 'p'), "k").size(), 255u);
}

TEST(InputRefusalTest, MessagesNameTheFirstBadValue) {
  // An invalid byte refuses a value of any length, and the message names the field.
  EXPECT_EQ(InputRefusal({{"Anna", kNameLimit}, {"x\xFF", kPasswordLimit}}),
            "<BR>Eingabe abgelehnt:<BR>Passwort enthält ungültige Zeichen.<BR>Aktion "
            "abgebrochen !");
  // The over-long name is reported even though the mail address after it holds an invalid byte:
  // only the first bad value counts.
  EXPECT_EQ(InputRefusal({{std::string(101, 'n'), kNameLimit}, {"\xFF", kMailLimit}}),
            kTooLongName);
  EXPECT_EQ(InputRefusal({{std::string(117, 'p'), kPasswordLimit}}),
            "<BR>Eingabe abgelehnt:<BR>Passwort ist zu lang<BR>(höchstens 116 Bytes, Umlaute "
            "zählen doppelt).<BR>Aktion abgebrochen !");
  EXPECT_EQ(InputRefusal({{"Anna", kNameLimit}, {"a@example.org", kMailLimit}}), std::nullopt);
}

}  // namespace
}  // namespace stempeluhr
