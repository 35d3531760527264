// Who may register: the two settings as read (a value that is neither open
// nor closed is the settings' error, never open), and the mail domains a
// list allows: whole domains, letter case aside.
#include "actions/registration_policy.h"

#include <gtest/gtest.h>

#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::AppErrorMessage;

Settings SettingsWith(const std::string& lines) { return Settings::Parse(lines, "test.conf"); }

TEST(RegistrationPolicyTest, OpenUnlessClosed) {
  const struct {
    const char* lines;
    bool open;
  } kCases[] = {
      {"", true},
      {"registration =\n", true},
      {"registration = open\n", true},
      {"registration = closed\n", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(ReadRegistrationPolicy(SettingsWith(c.lines)).open, c.open);
  }
  for (const char* value : {"Closed", "close", "no", "false", "open closed"}) {
    SCOPED_TRACE(value);
    const Settings settings = SettingsWith(std::string("registration = ") + value + "\n");
    EXPECT_EQ(AppErrorMessage([&] { ReadRegistrationPolicy(settings); }),
              "Setting \"registration\" in \"test.conf\" is neither open nor closed");
  }
}

TEST(RegistrationPolicyTest, MailDomainsAreComparedWhole) {
  const RegistrationPolicy firm =
      ReadRegistrationPolicy(SettingsWith("registration_domains = Firma.de, firma-gmbh.de,\n"));
  const struct {
    const char* mail;
    bool allowed;
  } kCases[] = {
      {"anna@firma.de", true},
      {"ANNA@FIRMA.DE", true},
      {"bob@firma-gmbh.de", true},
      {"x@sub.firma.de", false},
      {"x@firma.de.example", false},
      {"x@otherfirma.de", false},
      {"x@firma.de.", false},
      {"firma.de", false},            // no "@": no domain
      {"x@firma.de@evil.org", false},  // the last "@" counts
      {"x@evil.org@firma.de", true},
      {"x@", false},
      {"x@ firma.de", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mail);
    EXPECT_EQ(MailDomainAllowed(firm, c.mail), c.allowed);
  }
  // Without a list (missing, empty, only commas) every address passes.
  for (const char* lines : {"", "registration_domains =\n", "registration_domains = , ,\n"}) {
    SCOPED_TRACE(lines);
    const RegistrationPolicy any = ReadRegistrationPolicy(SettingsWith(lines));
    EXPECT_TRUE(MailDomainAllowed(any, "x@sub.firma.de"));
    EXPECT_TRUE(MailDomainAllowed(any, "no-at-sign"));
  }
}

}  // namespace
}  // namespace stempeluhr
