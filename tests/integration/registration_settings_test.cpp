// Who may register, end to end in both modes: `registration = closed` opens
// no new account but still changes an existing account's mail address,
// `registration_domains` admits only its mail domains (new and changed
// addresses), a value that is neither open nor closed is the settings'
// error, and names and addresses with control characters are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/actions_fixture.h"

namespace stempeluhr::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr char kClosed[] = "<p>Neue Konten legt die Verwaltung an.</p>\n";
constexpr char kDomainRefused[] =
    "<p><BR>Eingabe abgelehnt:<BR>Mail Adressen dieser Domain<BR>sind nicht zugelassen.<BR>"
    "Aktion abgebrochen !</p>\n";
constexpr char kControlRefused[] =
    "<p><BR>Eingabe abgelehnt:<BR>Name und Mail Adresse duerfen<BR>keine Steuerzeichen "
    "enthalten.<BR>Aktion abgebrochen !</p>\n";

std::string Created(const std::string& mail) {
  return "<p><BR>Account erstellt.<BR>Sie erhalten eine Mail<BR>mit einem Aktivierungslink<BR>an "
         "die Mail Adresse<BR>" +
         mail + "</p>\n";
}
std::string WaitsForConfirmation(const std::string& mail) {
  return "<p><BR>Account aktualisiert.<BR>Neue Mail Adresse<BR>" + mail +
         "<BR>Bitte bestätigen Sie die neue Adresse über den Link in der Mail.</p>\n";
}

class RegistrationSettingsTest : public ActionsTest {
 protected:
  // From here on the settings file holds `lines` too (a new file: a kept
  // worker reads settings again when their path changes).
  void Use(const std::string& lines) {
    config_ = WriteConfig("conf" + std::to_string(files_++), lines + db_.SettingsText());
  }

  CgiOutput Register(std::string_view name, std::string_view password, std::string_view mail) {
    return Post("/account", FormBody({{"usertxt", name},
                                      {"Passwrd", password},
                                      {"Email", mail},
                                      {"a", "1"},
                                      {"b", "2"}}));
  }

  Rows Accounts() {
    return db_.Query("SELECT Name, MailAdress, IFNULL(NewMailAdress, '-') FROM `user` ORDER BY Name");
  }

  int files_ = 0;
};

INSTANTIATE_TEST_SUITE_P(BothModes, RegistrationSettingsTest,
                         ::testing::Values(Mode::kCgi, Mode::kFastCgi), ModeName);

TEST_P(RegistrationSettingsTest, ClosedOpensNoAccountButChangesAnAddress) {
  AddUser("ina", "pw", "G", "alt@example.org");
  Use("registration = closed\n");
  EXPECT_EQ(Register("neu", "pw", "neu@example.org").body, kClosed);
  // The account form for an existing account: its password still decides,
  // and the owner still changes the address.
  EXPECT_EQ(Register("ina", "falsch", "x@example.org").body,
            "<i><BR>Username schon vergeben<BR>Bitte aendern..</i>\n");
  EXPECT_EQ(Register("ina", "pw", "neu@example.org").body,
            WaitsForConfirmation("neu@example.org"));
  EXPECT_EQ(Accounts(), (Rows{{"ina", "alt@example.org", "neu@example.org"}}));
  EXPECT_EQ(db_.Query("SELECT Action FROM jobs ORDER BY idjobs"),
            (Rows{{"mailnotice"}, {"mailchange"}}));

  // Open as before: explicitly, empty, or without the line.
  const struct {
    const char* lines;
    const char* name;
  } kOpen[] = {{"registration = open\n", "offen"}, {"registration =\n", "leer"}, {"", "ohne"}};
  for (const auto& c : kOpen) {
    SCOPED_TRACE(c.lines);
    Use(c.lines);
    EXPECT_EQ(Register(c.name, "pw", "n@example.org").body, Created("n@example.org"));
  }
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user` WHERE LastIn = 'Z'"), "3");

  // Anything else is the settings' error for every use of the form, never
  // an open registration.
  Use("registration = geschlossen\n");
  for (const char* name : {"fremd", "ina"}) {
    SCOPED_TRACE(name);
    const CgiOutput out = Register(name, "pw", "f@example.org");
    EXPECT_EQ(out.status, 500);
    EXPECT_NE(out.body.find("Setting &quot;registration&quot;"), std::string::npos) << out.body;
  }
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user`"), "4");
}

TEST_P(RegistrationSettingsTest, OnlyTheListedMailDomains) {
  AddUser("ina", "pw", "G", "ina@example.org");
  Use("registration_domains = Firma.de, firma-gmbh.de\n");
  const struct {
    const char* name;
    const char* mail;
    bool created;
  } kNew[] = {
      {"a", "a@firma.de", true},
      {"b", "b@FIRMA.DE", true},
      {"c", "c@firma-gmbh.de", true},
      {"d", "d@sub.firma.de", false},
      {"e", "e@firma.de.example.org", false},
      {"f", "f@example.org", false},
      {"g", "firma.de", false},
  };
  for (const auto& c : kNew) {
    SCOPED_TRACE(c.mail);
    EXPECT_EQ(Register(c.name, "pw", c.mail).body, c.created ? Created(c.mail) : kDomainRefused);
  }
  EXPECT_EQ(db_.Query("SELECT Name FROM `user` WHERE LastIn = 'Z' ORDER BY Name"),
            (Rows{{"a"}, {"b"}, {"c"}}));
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs"), "3");

  // A change of the address: only to a listed domain. An address kept as it
  // is stays, though its domain is not listed.
  EXPECT_EQ(Register("ina", "pw", "ina@sub.firma.de").body, kDomainRefused);
  EXPECT_EQ(Register("ina", "pw", "ina@example.org").body,
            "<p><BR>Account aktualisiert.<BR>Neue Mail Adresse<BR>ina@example.org</p>\n");
  EXPECT_EQ(Register("ina", "pw", "ina@firma.de").body, WaitsForConfirmation("ina@firma.de"));
  EXPECT_EQ(db_.Query("SELECT MailAdress, NewMailAdress FROM `user` WHERE Name = 'ina'"),
            (Rows{{"ina@example.org", "ina@firma.de"}}));

  // Closed says so first: no address would help.
  Use("registration = closed\nregistration_domains = firma.de\n");
  EXPECT_EQ(Register("h", "pw", "h@example.org").body, kClosed);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user`"), "4");
}

// Only what lies inside a name counts: its ends are trimmed of every byte up
// to the blank, as before. The checks described before come first.
TEST_P(RegistrationSettingsTest, ControlCharactersInNamesAndAddresses) {
  AddUser("ina", "pw", "G", "ina@example.org");
  const struct {
    const char* what;
    std::string name, mail;
  } kRefused[] = {
      {"escape in the name", "Jo\x1B[2JDoe", "jo@example.org"},
      {"line end in the name", "Jo\r\nDoe", "jo@example.org"},
      {"tab in the name", "Jo\tDoe", "jo@example.org"},
      {"NUL in the name", std::string("Jo\0Doe", 6), "jo@example.org"},
      {"delete at the name's end (above the trimmed bytes)", "Jo\x7F", "jo@example.org"},
      {"line end in the address", "jo", "jo@example.org\r\nBcc: x@example.org"},
      {"tab at the address's end", "jo", "jo@example.org\t"},
      {"NUL in the address", "jo", std::string("jo\0@example.org", 15)},
      {"a change of the address", "ina", "ina\x1B@example.org"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Register(c.name, "pw", c.mail).body, kControlRefused);
  }
  EXPECT_EQ(Accounts(), (Rows{{"ina", "ina@example.org", "-"}}));
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs"), "0");

  // Before it: the consent, the screening, the quotes of an address, the
  // UTF-8 check.
  EXPECT_EQ(Post("/account", FormBody({{"usertxt", "Jo\x1B"}, {"Passwrd", "pw"},
                                       {"Email", "jo@example.org"}, {"form", "1"}}))
                .body,
            "<p><BR>Abbruch<BR>Bitte stimmen Sie den AGBs zu.<BR>Abbruch</p>\n");
  EXPECT_EQ(Register("drop\x1B", "pw", "jo@example.org").body,
            "<p><BR>Account Info:<BR><BR>SQL Zeichen nicht erlaubt.<BR>Aktion abgebrochen !</p>\n");
  EXPECT_EQ(Register("jo", "pw", "jo'\x1B@example.org").body,
            "<p><BR>Eingabe abgelehnt:<BR>Mail Adresse darf keine Anführungszeichen<BR>und kein "
            "Semikolon enthalten.<BR>Aktion abgebrochen !</p>\n");
  EXPECT_EQ(Register("J\xF6rg\x1B", "pw", "jo@example.org").body,
            "<p><BR>Eingabe abgelehnt:<BR>Benutzername enthält ungültige Zeichen.<BR>Aktion "
            "abgebrochen !</p>\n");

  // Control characters at a name's ends are trimmed away.
  EXPECT_EQ(Register("\r\n\t Jo Doe \x1B ", "pw", "jo@example.org").body,
            Created("jo@example.org"));
  EXPECT_EQ(db_.Value("SELECT Name FROM `user` WHERE LastIn = 'Z'"), "Jo Doe");
}

}  // namespace
}  // namespace stempeluhr::testing
