// An account the operator deactivated, end to end in both modes: its login
// and every identifier it still holds (the visit's, the mailed links, the
// activation link) get "Konto gesperrt", nothing is booked or queued for it,
// and once reactivated it logs in again while the old identifiers stay spent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/actions_fixture.h"

namespace stempeluhr::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr char kLocked[] = "Konto gesperrt. Bitte wenden Sie sich an die Verwaltung.";

class DeactivatedAccountTest : public ActionsTest {
 protected:
  // What `stempeluhr-admin deactivate` and `reactivate` write.
  void Deactivate(std::int64_t user) {
    db_.Execute(
        "UPDATE `user` SET DeactivatedAt = now(), SessionCounter = SessionCounter + 1 "
        "WHERE iduser = ?",
        {user});
  }
  void Reactivate(std::int64_t user) {
    db_.Execute("UPDATE `user` SET DeactivatedAt = NULL WHERE iduser = ?", {user});
  }

  // Everything a refused request could have changed.
  Rows Snapshot() {
    Rows rows = db_.Query(
        "SELECT iduser, LastIn, LastTime, pwd, MailAdress, IFNULL(NewMailAdress, '-'), "
        "PasswordChanges FROM `user` ORDER BY iduser");
    for (auto& row : db_.Query("SELECT COUNT(*), (SELECT COUNT(*) FROM jobs) FROM zeiten")) {
      rows.push_back(row);
    }
    return rows;
  }
};

INSTANTIATE_TEST_SUITE_P(BothModes, DeactivatedAccountTest,
                         ::testing::Values(Mode::kCgi, Mode::kFastCgi), ModeName);

TEST_P(DeactivatedAccountTest, NoLoginAndNoIdentifierItHolds) {
  const std::int64_t anna = AddUser("anna", "pw", "G", "anna@example.org");
  const std::int64_t neu = AddUser("neu", "pw", "Z", "neu@example.org");
  // What anna holds: a visit, a reset link and a confirmation link for an
  // address that waits; neu its activation link.
  const std::string page = Login("anna", "pw");
  const std::string clock = FirstIdentifier(page);
  const std::string view = LastIdentifier(page);
  ASSERT_NE(Post("/account", "usertxt=anna&Passwrd=pw&Email=neu@example.org&a=1&b=2")
                .body.find("Account aktualisiert"),
            std::string::npos);
  const std::string reset = ResetLink(anna);
  const std::string confirm = ConfirmationLink(anna, "neu@example.org");
  const std::string activation = Identifier("Z", neu);
  Deactivate(anna);
  Deactivate(neu);
  const Rows before = Snapshot();

  // Only the right password learns that the account is closed.
  EXPECT_EQ(Login("anna", "falsch"), "<i>Falsches PWD</i>\n");
  EXPECT_EQ(Login("anna", "pw"), "<i>" + std::string(kLocked) + "</i>\n");
  EXPECT_EQ(Login("neu", "pw"), "<i>" + std::string(kLocked) + "</i>\n");

  // Always on dialog.html: expired.html would tell the person to log in
  // again.
  const std::string on_dialog = "<p>" + std::string(kLocked) + "</p>\n";
  const struct {
    const char* method;
    std::string target, body, page;
  } kCases[] = {
      {"GET", "/settings?ID=" + clock, "", on_dialog},
      {"GET", "/clock?ID=" + view, "", on_dialog},
      {"GET", "/report?ID=" + view, "", on_dialog},
      {"GET", "/repperiod?ID=" + view + "&Period=1", "", on_dialog},
      {"GET", "/hours?ID=" + view, "", on_dialog},
      {"GET", "/password?ID=" + view, "", on_dialog},
      {"POST", "/password",
       FormBody({{"ID", view}, {"passtxt", "pw"}, {"Passwrd", "neues-pw-1"},
                 {"Passwrd2", "neues-pw-1"}}),
       on_dialog},
      {"GET", "/reset?ID=" + reset, "", on_dialog},
      {"POST", "/reset",
       FormBody({{"ID", reset}, {"Passwrd", "neues-pw-1"}, {"Passwrd2", "neues-pw-1"}}),
       on_dialog},
      {"GET", "/confirm?ID=" + confirm, "", on_dialog},
      {"GET", "/approve?ID=" + activation, "", on_dialog},
      {"POST", "/account", "usertxt=anna&Passwrd=pw&Email=anders@example.org&a=1&b=2",
       on_dialog},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(Run(c.method, c.target, c.body, {}).body, c.page);
  }
  // "Passwort vergessen": the same answer as always, and no mail.
  for (const char* typed : {"anna", "anna@example.org"}) {
    EXPECT_EQ(Post("/forgot", FormBody({{"usertxt", typed}})).body,
              "<p>Wenn ein Konto dazu existiert, ist eine Mail mit einem Link unterwegs.</p>\n");
  }
  EXPECT_EQ(Snapshot(), before);

  // Reactivated, the account logs in again; what it held stays spent.
  Reactivate(anna);
  EXPECT_EQ(Get("/settings?ID=" + clock).body, "<x><BR>Session abgelaufen: 192.0.2.7</x>\n");
  EXPECT_NE(Get("/settings?ID=" + FirstIdentifier(Login("anna", "pw"))).body.find(
                "Kommen gespeichert"),
            std::string::npos);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM zeiten WHERE outTime IS NULL"), "1");
}

}  // namespace
}  // namespace stempeluhr::testing
