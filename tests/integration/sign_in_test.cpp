// Signing in that people can trust, end to end against the real program and
// MariaDB in both modes: guessing is paused (the count in the database, so
// two workers share it), "Abmelden" ends the visit, a page's identifier
// cannot book, one's own password can be changed, a forgotten one reset
// through a mailed link, and a changed mail address waits for its
// confirmation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/actions_fixture.h"
#include "security/password_storage.h"

namespace stempeluhr::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class SignInTest : public ActionsTest {
 protected:
  // Pretends the counted attempts of the last minutes happened `seconds`
  // earlier (waiting out a pause without waiting).
  void Age(int seconds) {
    db_.Execute("UPDATE throttle_attempts SET lastAttempt = lastAttempt - INTERVAL ? SECOND",
                {std::int64_t{seconds}});
  }

  std::string LoginFrom(const std::string& name, const std::string& password,
                        const std::string& address) {
    return Post("/welcome", FormBody({{"usertxt", name}, {"passtxt", password}}),
                {{"REMOTE_ADDR", address}})
        .body;
  }

  CgiOutput PostPassword(const std::string& id, const std::string& old_password,
                         const std::string& first, const std::string& second) {
    return Post("/password", FormBody({{"ID", id},
                                       {"passtxt", old_password},
                                       {"Passwrd", first},
                                       {"Passwrd2", second}}));
  }
};

INSTANTIATE_TEST_SUITE_P(BothModes, SignInTest, ::testing::Values(Mode::kCgi, Mode::kFastCgi),
                         ModeName);

std::string Pause(int minutes) {
  return "<i>Zu viele Fehlversuche. Bitte versuchen Sie es in " + std::to_string(minutes) +
         (minutes == 1 ? " Minute" : " Minuten") + " erneut.</i>\n";
}

// From the 5th wrong password within 15 minutes the account pauses, even for
// the right password, and each further failure doubles the pause. Two
// workers in the persistent mode share the count.
TEST_P(SignInTest, GuessingAnAccountPausesIt) {
  if (GetParam() == Mode::kFastCgi) {
    server_ =
        std::make_unique<FastCgiServer>(templates_dir_, std::vector<std::string>{"--workers", "2"});
  }
  AddUser("anna", "richtig", "G");
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    // Each from another address: the account's count, not the address's.
    EXPECT_EQ(LoginFrom("anna", "falsch", "192.0.2." + std::to_string(i)),
              "<i>Falsches PWD</i>\n");
  }
  EXPECT_EQ(Login("anna", "falsch"), Pause(1));
  EXPECT_EQ(Login("anna", "richtig"), Pause(1));
  // The account form's password check answers differently for a right and a
  // wrong password: paused alike.
  EXPECT_EQ(Post("/account", "usertxt=anna&Passwrd=richtig&Email=a@example.org&a=1&b=2").body,
            Pause(1));
  Age(61);
  EXPECT_EQ(Login("anna", "falsch"), "<i>Falsches PWD</i>\n");
  EXPECT_EQ(Login("anna", "richtig"), Pause(2));
  Age(121);
  EXPECT_EQ(Login("anna", "falsch"), "<i>Falsches PWD</i>\n");
  EXPECT_EQ(Login("anna", "richtig"), Pause(4));
  Age(30);
  EXPECT_EQ(Login("anna", "richtig"), Pause(4));  // 3.5 minutes, rounded up
  Age(211);
  // The right password ends the count: five more tries before a pause.
  EXPECT_EQ(Login("anna", "richtig").rfind("K|anna|", 0), 0u);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM throttle_attempts WHERE kind = 'login-account'"), "0");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Login("anna", "falsch"), "<i>Falsches PWD</i>\n");
  EXPECT_EQ(Login("anna", "richtig").rfind("K|anna|", 0), 0u);
  // Older than 15 minutes, failures no longer count.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Login("anna", "falsch"), "<i>Falsches PWD</i>\n");
  Age(15 * 60 + 1);
  EXPECT_EQ(Login("anna", "falsch"), "<i>Falsches PWD</i>\n");
  EXPECT_EQ(Login("anna", "richtig").rfind("K|anna|", 0), 0u);
}

// From the 50th failure of one client address it pauses, whatever names it
// tries; the address counted is REMOTE_ADDR, and a forwarded address only
// from a proxy the settings trust.
TEST_P(SignInTest, GuessingFromOneAddressPausesIt) {
  AddUser("berta", "richtig", "G");
  const Environment forged{{"REMOTE_ADDR", "198.51.100.9"}, {"X_FORWARDED_FOR", "203.0.113.1"}};
  for (int i = 0; i < 50; ++i) {
    const Environment varied{{"REMOTE_ADDR", "198.51.100.9"},
                             {"X_FORWARDED_FOR", "203.0.113." + std::to_string(i)}};
    ASSERT_EQ(Post("/welcome", FormBody({{"usertxt", "name" + std::to_string(i)}, {"passtxt", "x"}}),
                   varied)
                  .body,
              "<i>Unbekannter Benutzer!</i>\n");
  }
  EXPECT_EQ(Post("/welcome", FormBody({{"usertxt", "berta"}, {"passtxt", "richtig"}}), forged).body,
            Pause(1));
  EXPECT_EQ(LoginFrom("berta", "richtig", "198.51.100.10").rfind("K|berta|", 0), 0u);
  // What is stored and shown stays the described client address.
  EXPECT_EQ(db_.Value("SELECT COUNT(DISTINCT subject) FROM throttle_attempts"), "1");

  // Behind a trusted proxy, the address it forwards is the one counted.
  config_ = WriteConfig("proxy.conf", "trusted_proxies = 127.0.0.1, ::1\n" + db_.SettingsText());
  const Environment proxied{{"REMOTE_ADDR", "127.0.0.1"},
                            {"X_FORWARDED_FOR", "forged, 198.51.100.9"}};
  EXPECT_EQ(Post("/welcome", FormBody({{"usertxt", "berta"}, {"passtxt", "richtig"}}), proxied)
                .body,
            Pause(1));
  const Environment other{{"REMOTE_ADDR", "127.0.0.1"}, {"X_FORWARDED_FOR", "198.51.100.11"}};
  EXPECT_EQ(Post("/welcome", FormBody({{"usertxt", "berta"}, {"passtxt", "richtig"}}), other)
                .body.rfind("K|berta|", 0),
            0u);
}

// "Abmelden" ends the visit: every identifier issued before is refused, the
// clock identifier included, whatever its age; a forged one ends nothing.
TEST_P(SignInTest, LogoutEndsTheVisit) {
  const std::int64_t user = AddUser("carla", "pw", "G");
  const std::string page = Login("carla", "pw");
  const std::string clock = FirstIdentifier(page);
  const std::string view = LastIdentifier(page);
  const std::string old_view = View("G", user, MinutesAgo(300));

  std::string forged = view;
  forged[53] = forged[53] == '0' ? '1' : '0';
  EXPECT_EQ(Get("/logout?ID=" + forged).body, "L\n");
  EXPECT_EQ(db_.Value("SELECT LoggedOutAt IS NULL FROM `user`"), "1");
  EXPECT_EQ(Get("/hours?ID=" + view).body, "H|" + view + "\n");

  EXPECT_EQ(Get("/logout?ID=" + old_view).body, "L\n");
  EXPECT_EQ(db_.Value("SELECT LoggedOutAt IS NOT NULL FROM `user`"), "1");
  const std::string expired = "<x><BR>Session abgelaufen: 192.0.2.7</x>\n";
  EXPECT_EQ(Get("/settings?ID=" + clock).body, expired);
  EXPECT_EQ(Get("/hours?ID=" + view).body, expired);
  EXPECT_EQ(Get("/clock?ID=" + view).body, expired);
  EXPECT_EQ(Get("/password?ID=" + view).body, expired);
  EXPECT_EQ(Get("/report?ID=" + view).body, "<x><BR>Session abgelaufen</x>\n");
  EXPECT_EQ(Get("/repperiod?ID=" + view + "&Period=1").body, "<x><BR>Session abgelaufen</x>\n");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM zeiten"), "0");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs"), "0");
  // A new login is a new visit.
  EXPECT_NE(Get("/settings?ID=" + FirstIdentifier(Login("carla", "pw"))).body.find("Kommen gespeichert"),
            std::string::npos);
}

TEST_P(SignInTest, ChangingOnesOwnPassword) {
  const std::int64_t user = AddUser("dora", "alt-passwort", "G");
  const std::string view = LastIdentifier(Login("dora", "alt-passwort"));
  EXPECT_EQ(Get("/password?ID=" + view).body, "P|" + view + "\n");
  // A clock identifier opens no page of the visit.
  EXPECT_EQ(Get("/password?ID=" + FirstIdentifier(Login("dora", "alt-passwort"))).body,
            "<x>Session ungültig</x>\n");

  const std::string fresh = LastIdentifier(Login("dora", "alt-passwort"));
  static const struct {
    const char* old_password;
    const char* first;
    const char* second;
    const char* page;
  } kRefused[] = {
      {"alt-passwort", "neues-pw1", "neues-pw2",
       "<p><BR>Die beiden neuen Passwörter<BR>stimmen nicht überein.</p>\n"},
      {"alt-passwort", "kurz-12", "kurz-12",
       "<p><BR>Das neue Passwort muss<BR>mindestens 8 Zeichen haben.</p>\n"},
      {"alt-passwort", "äöüßäöü", "äöüßäöü",  // 7 characters in 14 bytes
       "<p><BR>Das neue Passwort muss<BR>mindestens 8 Zeichen haben.</p>\n"},
      {"falsch", "neues-passwort", "neues-passwort", "<i>Falsches PWD</i>\n"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(PostPassword(fresh, c.old_password, c.first, c.second).body, c.page);
  }
  // The wrong old password was counted like a failed login.
  EXPECT_EQ(db_.Value("SELECT attempts FROM throttle_attempts WHERE kind = 'login-account' AND "
                      "subject = ?",
                      {std::to_string(user)}),
            "1");
  EXPECT_EQ(PostPassword(fresh, "alt-passwort", " neues passwort ", "neues passwort").body,
            "<p><BR>Passwort geändert.<BR>Bitte melden Sie sich mit dem neuen Passwort an.</p>\n");
  EXPECT_EQ(Login("dora", "alt-passwort"), "<i>Falsches PWD</i>\n");
  EXPECT_EQ(Login("dora", "neues passwort").rfind("K|dora|", 0), 0u);
  // The change ended the visit it was made in.
  EXPECT_EQ(PostPassword(fresh, "neues passwort", "drittes-pw", "drittes-pw").body,
            "<x><BR>Session abgelaufen: 192.0.2.7</x>\n");
  EXPECT_EQ(Get("/hours?ID=" + fresh).body, "<x><BR>Session abgelaufen: 192.0.2.7</x>\n");
}

// "Passwort vergessen" answers alike whatever was typed, queues a reset
// mail only for an activated account, and stops queueing for one account or
// one address that asks too often.
TEST_P(SignInTest, ForgottenPasswordRequests) {
  const std::int64_t emil = AddUser("emil", "pw", "G", "emil@example.org");
  AddUser("emma", "pw", "K", "emil@example.org");
  AddUser("neu", "pw", "Z", "neu@example.org");
  const std::string same = "<p>Wenn ein Konto dazu existiert, ist eine Mail mit einem Link "
                           "unterwegs.</p>\n";
  EXPECT_EQ(Get("/forgot").body, "F\n");
  static const struct {
    const char* typed;
    int jobs;
  } kCases[] = {
      {"niemand", 0}, {"neu", 0}, {"neu@example.org", 0}, {" EMIL ", 1}, {"emil@example.org", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    db_.Execute("DELETE FROM jobs");
    EXPECT_EQ(Post("/forgot", FormBody({{"usertxt", c.typed}})).body, same);
    EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs WHERE Action = 'pwreset'"),
              std::to_string(c.jobs));
  }
  db_.Execute("DELETE FROM jobs");
  db_.Execute("DELETE FROM throttle_attempts");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Post("/forgot", "usertxt=emil").body, same);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs WHERE idUser = ?", {emil}), "5");
  // A pause for resets does not pause the login.
  EXPECT_EQ(Login("emil", "pw").rfind("K|emil|", 0), 0u);
}

// The reset link sets a new password once, within 60 minutes, and ends a
// pause that guessing caused.
TEST_P(SignInTest, ResetThroughTheLink) {
  const std::int64_t user = AddUser("frida", "vergessen", "K");
  for (int i = 0; i < 5; ++i) Login("frida", "geraten");
  EXPECT_EQ(Login("frida", "vergessen"), Pause(1));

  const std::string link = ResetLink(user);
  EXPECT_EQ(Get("/reset?ID=" + link).body, "R|" + link + "\n");
  const std::string expired = "<p>Session abgelaufen " + link +
                              "<BR>Der Link gilt 60 Minuten und nur einmal.<BR>Fordern Sie bei "
                              "Bedarf unter \"Passwort vergessen\" einen neuen an.</p>\n";
  EXPECT_EQ(Post("/reset", FormBody({{"ID", link}, {"Passwrd", "neu-123456"}, {"Passwrd2", "x"}}))
                .body,
            "<p><BR>Die beiden neuen Passwörter<BR>stimmen nicht überein.</p>\n");
  EXPECT_EQ(Post("/reset", FormBody({{"ID", link},
                                     {"Passwrd", "neu-123456"},
                                     {"Passwrd2", "neu-123456"}}))
                .body,
            "<p><BR>Passwort gespeichert.<BR>Sie können sich jetzt mit dem neuen Passwort "
            "anmelden.</p>\n");
  EXPECT_EQ(Login("frida", "neu-123456").rfind("G|frida|", 0), 0u);
  // Spent: once used, the link is refused.
  EXPECT_EQ(Get("/reset?ID=" + link).body, expired);
  EXPECT_EQ(Post("/reset", FormBody({{"ID", link}, {"Passwrd", "noch-einmal"},
                                     {"Passwrd2", "noch-einmal"}}))
                .body,
            expired);
  // Even when the same password is set again (the cipher stores it alike).
  const std::string again = ResetLink(user);
  ASSERT_NE(Post("/reset", FormBody({{"ID", again}, {"Passwrd", "neu-123456"},
                                     {"Passwrd2", "neu-123456"}}))
                .body.find("Passwort gespeichert"),
            std::string::npos);
  EXPECT_NE(Get("/reset?ID=" + again).body.find("Session abgelaufen"), std::string::npos);
  // After 60 minutes; and a page identifier is no reset link.
  const std::string old = ResetLink(user, MinutesAgo(61));
  EXPECT_NE(Get("/reset?ID=" + old).body.find("Session abgelaufen"), std::string::npos);
  const std::string view = View("K", user);
  EXPECT_NE(Get("/reset?ID=" + view).body.find("Session abgelaufen"), std::string::npos);
  // A clock event does not spend a reset link.
  const std::string outlives = ResetLink(user);
  EXPECT_NE(Get("/settings?ID=" + FirstIdentifier(Login("frida", "neu-123456")))
                .body.find("Gehen gespeichert"),
            std::string::npos);
  EXPECT_EQ(Get("/reset?ID=" + outlives).body, "R|" + outlives + "\n");
}

// A changed address of an activated account takes effect only through the
// link mailed to it, once, and only for the address last asked for.
TEST_P(SignInTest, ChangedMailAddressWaitsForItsConfirmation) {
  const std::int64_t user = AddUser("gerd", "pw", "G", "alt@example.org");
  const std::string change = "usertxt=gerd&Passwrd=pw&a=1&b=2&Email=";
  Post("/account", change + "erst@example.org");
  const std::string first = ConfirmationLink(user, "erst@example.org");
  Post("/account", change + "neu@example.org");
  const std::string second = ConfirmationLink(user, "neu@example.org");
  EXPECT_EQ(db_.Value("SELECT MailAdress FROM `user`"), "alt@example.org");
  // Hours lists still go to the confirmed address.
  EXPECT_NE(Get("/repperiod?ID=" + View("G", user) + "&Period=1").body.find("alt@example.org"),
            std::string::npos);

  EXPECT_EQ(Get("/confirm?ID=" + first).body, "<p>Session abgelaufen " + first + "</p>\n");
  EXPECT_EQ(Get("/confirm?ID=" + second).body,
            "<p><BR>Neue Mail Adresse bestätigt:<BR>neu@example.org</p>\n");
  EXPECT_EQ(db_.Query("SELECT MailAdress, NewMailAdress FROM `user`"),
            (Rows{{"neu@example.org", "NULL"}}));
  EXPECT_EQ(Get("/confirm?ID=" + second).body, "<p>Session abgelaufen " + second + "</p>\n");
  EXPECT_EQ(db_.Query("SELECT Action FROM jobs WHERE Action LIKE 'mail%' ORDER BY idjobs"),
            (Rows{{"mailnotice"}, {"mailchange"}, {"mailnotice"}, {"mailchange"}}));

  // The owner, warned by the notice, changes his password: the change that
  // waits for confirmation is dropped with it.
  Post("/account", change + "fremd@example.org");
  const std::string intruder = ConfirmationLink(user, "fremd@example.org");
  const std::string view = LastIdentifier(Login("gerd", "pw"));
  Post("/password", FormBody({{"ID", view}, {"passtxt", "pw"}, {"Passwrd", "neues-pw-1"},
                              {"Passwrd2", "neues-pw-1"}}));
  EXPECT_EQ(Get("/confirm?ID=" + intruder).body, "<p>Session abgelaufen " + intruder + "</p>\n");
  EXPECT_EQ(db_.Query("SELECT MailAdress, NewMailAdress FROM `user`"),
            (Rows{{"neu@example.org", "NULL"}}));
}

}  // namespace
}  // namespace stempeluhr::testing
