// The actions end to end: the program run as a web server runs it, against a
// fresh database on the private MariaDB server; both the page and the rows
// afterwards are checked. Every case runs in both modes: a CGI process per
// request, and all requests of a test through one FastCGI worker.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "security/password_cipher.h"
#include "security/password_storage.h"
#include "security/session_id.h"
#include "security/session_signature.h"
#include "store/connection.h"
#include "store/statements.h"
#include "store/transaction.h"
#include "integration/actions_fixture.h"
#include "support/cgi_runner.h"
#include "support/fastcgi_client.h"
#include "support/test_database.h"

namespace stempeluhr::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(BothModes, ActionsTest, ::testing::Values(Mode::kCgi, Mode::kFastCgi),
                         ModeName);

TEST_P(ActionsTest, WholeVisitOnTheShippedPages) {
  templates_dir_ = TemplatesDir();
  CgiOutput out = Post("/account", FormBody({{"usertxt", " Jörg Maier "},
                                             {"Passwrd", "Geheim 1"},
                                             {"Email", "joerg@example.org"},
                                             {"agb", "1"},
                                             {"form", "register"}}));
  EXPECT_NE(out.body.find("<BR>Account erstellt.<BR>Sie erhalten eine Mail<BR>mit einem "
                          "Aktivierungslink<BR>an die Mail Adresse<BR>joerg@example.org"),
            std::string::npos);
  // Stored trimmed, as real UTF-8, state "Z", with its activation job.
  EXPECT_EQ(db_.Value("SELECT HEX(Name) FROM `user`"), "4AC3B67267204D61696572");
  EXPECT_EQ(db_.Query("SELECT LastIn, TotalTime, LastTime = CreateTime, CreateIP FROM `user`"),
            (std::vector<std::vector<std::string>>{{"Z", "0", "1", "192.0.2.7"}}));
  const std::string id = db_.Value("SELECT iduser FROM `user`");
  EXPECT_EQ(
      db_.Query("SELECT inquirer, inqIP, idUser, Action, Intervall FROM jobs"),
      (std::vector<std::vector<std::string>>{{"stempeluhr", "192.0.2.7", id, "regmail", "0"}}));

  out = Get("/approve?ID=" + Identifier("Z", std::stoll(id)));
  EXPECT_NE(out.body.find("Account aktiviert Jörg Maier"), std::string::npos) << out.body;
  EXPECT_EQ(db_.Query("SELECT LastIn, RegisterIP FROM `user`"),
            (std::vector<std::vector<std::string>>{{"G", "192.0.2.7"}}));

  std::string page = Login("Jörg Maier", "Geheim 1");
  ASSERT_NE(page.find("Hallo Jörg Maier"), std::string::npos) << page;
  std::string visit = FirstIdentifier(page);
  std::string view = LastIdentifier(page);
  ASSERT_FALSE(visit.empty()) << page;
  ASSERT_NE(visit, view);
  // The button that books is a form of its own; the other pages get the
  // identifier that cannot book.
  EXPECT_NE(page.find("<form class=\"clock\" method=\"get\" action=\"settings\">\n"
                      "<input type=\"hidden\" name=\"ID\" value=\"" +
                      visit + "\">\n<button type=\"submit\""),
            std::string::npos)
      << page;
  for (const char* link : {"report", "hours", "password", "logout"}) {
    EXPECT_NE(page.find("href=\"" + std::string(link) + "?ID=" + view + "\""), std::string::npos)
        << link;
  }

  out = Get("/settings?ID=" + visit);
  EXPECT_NE(out.body.find("<BR>Jörg Maier<BR>Kommen gespeichert<BR>IP:192.0.2.7<BR>Zeit: "),
            std::string::npos)
      << out.body;
  EXPECT_EQ(db_.Query("SELECT ipInTime, mins, outTime IS NULL FROM zeiten"),
            (std::vector<std::vector<std::string>>{{"192.0.2.7", "0", "1"}}));
  EXPECT_EQ(db_.Value("SELECT LastIn FROM `user`"), "K");

  // The same identifier again: the account has changed since it was made,
  // and the expired page says so and leads to the login.
  out = Get("/settings?ID=" + visit);
  EXPECT_NE(out.body.find("<BR>Session abgelaufen: 192.0.2.7"), std::string::npos);
  EXPECT_NE(out.body.find("<h1>Anmeldung abgelaufen</h1>"), std::string::npos);
  EXPECT_NE(out.body.find("href=\"./\">Neu anmelden</a>"), std::string::npos);

  db_.Execute("UPDATE `user` SET LastTime = now() - INTERVAL 125 SECOND");
  page = Login("jörg maier", "Geheim 1");
  ASSERT_NE(page.find("Gehen"), std::string::npos) << page;
  view = LastIdentifier(page);
  // "Meine Stunden", and from there back to the clock page with a fresh
  // identifier that books.
  out = Get("/hours?ID=" + view);
  EXPECT_NE(out.body.find("href=\"clock?ID=" + view + "\""), std::string::npos) << out.body;
  out = Get("/clock?ID=" + view);
  ASSERT_NE(out.body.find("Hallo Jörg Maier"), std::string::npos) << out.body;
  visit = FirstIdentifier(out.body);
  EXPECT_NE(visit, view);
  EXPECT_EQ(LastIdentifier(out.body), view);
  out = Get("/settings?ID=" + visit, {{"REMOTE_ADDR", "192.0.2.8"}});
  EXPECT_NE(out.body.find("<BR>Jörg Maier<BR>Gehen gespeichert<BR>IP:192.0.2.8<BR>Zeit: "),
            std::string::npos);
  EXPECT_EQ(db_.Query("SELECT ipOutTime, mins, outTime IS NOT NULL FROM zeiten"),
            (std::vector<std::vector<std::string>>{{"192.0.2.8", "2", "1"}}));
  EXPECT_EQ(db_.Value("SELECT LastIn FROM `user`"), "G");

  view = LastIdentifier(Login("Jörg Maier", "Geheim 1"));
  out = Get("/report?ID=" + view);
  EXPECT_NE(out.body.find("repperiod?ID=" + view + "&amp;Period=2"), std::string::npos);
  out = Get("/repperiod?ID=" + view + "&Period=2");
  EXPECT_NE(out.body.find("<BR>Hallo Jörg Maier ,<BR>Die Stundenliste fuer den <BR>Zeitraum "
                          "dieses und letztes Monats<BR>wurde an folgende Mail Adresse "
                          "versandt:<BR>joerg@example.org"),
            std::string::npos)
      << out.body;
  EXPECT_EQ(db_.Value("SELECT Action FROM jobs ORDER BY idjobs DESC LIMIT 1"), "zeitmail2");

  // "Abmelden" shows the login form; the visit's pages are gone.
  view = LastIdentifier(Login("Jörg Maier", "Geheim 1"));
  out = Get("/logout?ID=" + view);
  EXPECT_NE(out.body.find("Sie sind abgemeldet."), std::string::npos) << out.body;
  EXPECT_NE(out.body.find("action=\"welcome\""), std::string::npos);
  EXPECT_NE(Get("/hours?ID=" + view).body.find("Session abgelaufen"), std::string::npos);
}

TEST_P(ActionsTest, LoginRefusalsAndPages) {
  AddUser("anna", "pw1", "G");
  AddUser("berta", "pw2", "K");
  AddUser("neu", "pw3", "Z");
  AddUser("xaver", "pw4", "X");
  static const struct {
    const char* user;
    const char* password;
    const char* expected_start;
  } kCases[] = {
      {"niemand", "pw1", "<i>Unbekannter Benutzer!</i>\n"},
      {"", "pw1", "<i>Unbekannter Benutzer!</i>\n"},
      {"anna", "PW1", "<i>Falsches PWD</i>\n"},
      {"neu", "falsch", "<i>Falsches PWD</i>\n"},
      {"neu", "pw3", "<i>Account nicht aktiviert. Bitte<BR>nutzen Sie den Link der Mail</i>\n"},
      {"  anna\t", " pw1\n", "K|  anna\t|"},
      {"berta", "pw2", "G|berta|"},
      {"xaver", "pw4", "K|xaver|"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.user);
    const std::string page = Login(c.user, c.password);
    EXPECT_EQ(page.rfind(c.expected_start, 0), 0u) << page;
  }
  // The clock page: name as typed, last clock time, state, the identifier
  // that books and the one of the visit's other pages.
  const std::string page = Login("berta", "pw2");
  const std::string id = FirstIdentifier(page);
  const std::string view = LastIdentifier(page);
  EXPECT_EQ(CheckSessionSignature(id, kSessionKey)->purpose, IdentifierPurpose::kClock);
  EXPECT_EQ(CheckSessionSignature(view, kSessionKey)->purpose, IdentifierPurpose::kView);
  EXPECT_TRUE(std::regex_match(page, std::regex("G\\|berta\\|[0-9]{1,2}-[0-9]{1,2}-[0-9]{2}"
                                                "( [0-9]{2}:[0-9]{2}:[0-9]{2})?\\|K\\|" +
                                                id + "\\|" + view + "\n")))
      << page;
  // A form with the field twice uses the second value.
  EXPECT_EQ(Post("/welcome", "usertxt=x&usertxt=anna&passtxt=pw1").body.rfind("K|anna|", 0), 0u);
}

TEST_P(ActionsTest, StoredPasswordsOfExistingInstallationsStillLogIn) {
  // Computed outside this program (Blowfish-ECB of the framed password with
  // each 32-bit half byte-reversed) under the key of this test's settings.
  db_.Execute(
      "INSERT INTO `user` (Name, pwd, LastIn) VALUES ('alt', "
      "'47A545B0B93B6715A4BAADE5BB2F2D79', 'G')");
  EXPECT_EQ(Login("alt", "Geheim 123").rfind("K|alt||G|", 0), 0u);
  // And a password stored by the registration reads back through the login.
  Post("/account", "usertxt=neu&Passwrd=Sommer;2026&Email=n@example.org&a=1&b=2");
  EXPECT_EQ(Decrypt(db_.Value("SELECT pwd FROM `user` WHERE Name='neu'"), kPasswordKey),
            "Sommer2026");
  db_.Execute("UPDATE `user` SET LastIn = 'G' WHERE Name = 'neu'");
  EXPECT_EQ(Login("neu", "Sommer2026").rfind("K|neu|", 0), 0u);
}

TEST_P(ActionsTest, LoginAcceptsWhatWasTypedAtRegistration) {
  // Registration stores name and password without quotes and semicolons;
  // the login finds them typed either way. A row stored with a quote (by an
  // earlier installation or by hand) is found as typed.
  Post("/account", FormBody({{"usertxt", "Jo O'Brien"},
                             {"Passwrd", "Kaffee;2026"},
                             {"Email", "jo@example.org"},
                             {"a", "1"},
                             {"b", "2"}}));
  EXPECT_EQ(db_.Value("SELECT Name FROM `user`"), "Jo OBrien");
  db_.Execute("UPDATE `user` SET LastIn = 'G'");
  AddUser("d'Artagnan", "it's;me", "G");
  static const struct {
    const char* user;
    const char* password;
    const char* expected_start;
  } kCases[] = {
      {"Jo O'Brien", "Kaffee;2026", "K|Jo O&#39;Brien|"},
      {"Jo OBrien", "Kaffee;2026", "K|Jo OBrien|"},
      {"Jo O'Brien", "Kaffee2026", "K|Jo O&#39;Brien|"},
      {" Jo O'Brien;", " Kaffee;2026 ", "K| Jo O&#39;Brien;|"},
      {"Jo O'Brien", "Kaffee;2027", "<i>Falsches PWD</i>\n"},
      {"Jo O'Brian", "Kaffee;2026", "<i>Unbekannter Benutzer!</i>\n"},
      {"d'Artagnan", "it's;me", "K|d&#39;Artagnan|"},
      {"d'Artagnan", "itsme", "<i>Falsches PWD</i>\n"},
      {"dArtagnan", "it's;me", "<i>Unbekannter Benutzer!</i>\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.password);
    const std::string page = Login(c.user, c.password);
    EXPECT_EQ(page.rfind(c.expected_start, 0), 0u) << page;
  }
}

// The stored form of the configured hash (OWASP's minimum cost).
constexpr char kConfiguredHash[] = "$argon2id$v=19$m=19456,t=2,p=1$";

// An Argon2id hash of `password` at a lower cost than the configured one.
std::string WeakHash(const std::string& password) {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  char hash[crypto_pwhash_argon2id_STRBYTES];
  if (crypto_pwhash_argon2id_str(hash, password.data(), password.size(), 1, 8 << 20) != 0) {
    throw std::runtime_error("crypto_pwhash_argon2id_str");
  }
  return hash;
}

TEST_P(ActionsTest, RegistrationAndLoginWithArgon2id) {
  UseArgon2id();
  EXPECT_EQ(Post("/account", FormBody({{"usertxt", "Jo O'Brien"},
                                       {"Passwrd", " Kaffee;2026 "},
                                       {"Email", "jo@example.org"},
                                       {"a", "1"},
                                       {"b", "2"}}))
                .body,
            "<p><BR>Account erstellt.<BR>Sie erhalten eine Mail<BR>mit einem Aktivierungslink"
            "<BR>an die Mail Adresse<BR>jo@example.org</p>\n");
  const std::string hash = StoredPassword("Jo OBrien");
  EXPECT_EQ(hash.rfind(kConfiguredHash, 0), 0u) << hash;
  EXPECT_EQ(Login("Jo OBrien", "Kaffee2026"),
            "<i>Account nicht aktiviert. Bitte<BR>nutzen Sie den Link der Mail</i>\n");
  db_.Execute("UPDATE `user` SET LastIn = 'G'");
  static const struct {
    const char* user;
    const char* password;
    const char* expected_start;
  } kCases[] = {
      {"Jo O'Brien", "Kaffee;2026", "K|Jo O&#39;Brien|"},
      {"Jo OBrien", "Kaffee2026", "K|Jo OBrien|"},
      {"Jo OBrien", "Kaffee;2027", "<i>Falsches PWD</i>\n"},
      {"Jo OBrien", "kaffee2026", "<i>Falsches PWD</i>\n"},
      {"Jo OBrian", "Kaffee2026", "<i>Unbekannter Benutzer!</i>\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.password);
    const std::string page = Login(c.user, c.password);
    EXPECT_EQ(page.rfind(c.expected_start, 0), 0u) << page;
  }
  // A hash of the configured cost is left as it is.
  EXPECT_EQ(StoredPassword("Jo OBrien"), hash);

  // The account form's check of an existing name reads the hash.
  EXPECT_EQ(
      Post("/account", "usertxt=Jo+OBrien&Passwrd=Kaffee2027&Email=x@example.org&a=1&b=2").body,
      "<i><BR>Username schon vergeben<BR>Bitte aendern..</i>\n");
  EXPECT_EQ(
      Post("/account", "usertxt=Jo+OBrien&Passwrd=Kaffee2026&Email=x@example.org&a=1&b=2").body,
      "<p><BR>Account aktualisiert.<BR>Neue Mail Adresse<BR>x@example.org<BR>Bitte bestätigen Sie die neue Adresse über den Link in der Mail.</p>\n");
  // ... also for a row still in the cipher form.
  AddUser("alt", "Geheim 123", "G");
  EXPECT_EQ(Post("/account", "usertxt=alt&Passwrd=Geheim+124&Email=y@example.org&a=1&b=2").body,
            "<i><BR>Username schon vergeben<BR>Bitte aendern..</i>\n");
  EXPECT_EQ(Post("/account", "usertxt=alt&Passwrd=Geheim+123&Email=y@example.org&a=1&b=2").body,
            "<p><BR>Account aktualisiert.<BR>Neue Mail Adresse<BR>y@example.org"
            "<BR>Bitte bestätigen Sie die neue Adresse über den Link in der Mail.</p>\n");
  EXPECT_EQ(Decrypt(StoredPassword("alt"), kPasswordKey), "Geheim 123");
}

// With argon2id, a row in the cipher form or hashed at a lower cost is stored
// again as a hash of the configured cost at its next successful login, and
// only then; with the default setting every row stays as it is.
TEST_P(ActionsTest, OldFormsAreStoredAgainAtLogin) {
  AddUser("alt", "Geheim 123", "G");
  AddUser("d'Artagnan", "it's;me", "K");
  AddUser("neu", "pw3", "Z");
  AddUser("schwach", "x", "G");
  const std::string weak = WeakHash("Sommer 2026");
  db_.Execute("UPDATE `user` SET pwd = ? WHERE Name = 'schwach'", {weak});
  const std::string alt_cipher = StoredPassword("alt");

  // The default setting reads both forms and changes neither.
  EXPECT_EQ(Login("schwach", "Sommer 2026").rfind("K|schwach|", 0), 0u);
  EXPECT_EQ(Login("alt", "Geheim 123").rfind("K|alt|", 0), 0u);
  EXPECT_EQ(StoredPassword("schwach"), weak);
  EXPECT_EQ(StoredPassword("alt"), alt_cipher);

  UseArgon2id();
  // Refused logins change nothing, nor does an account not yet activated.
  EXPECT_EQ(Login("alt", "Geheim 124"), "<i>Falsches PWD</i>\n");
  EXPECT_EQ(Login("schwach", "Sommer 2027"), "<i>Falsches PWD</i>\n");
  EXPECT_EQ(Login("neu", "pw3"),
            "<i>Account nicht aktiviert. Bitte<BR>nutzen Sie den Link der Mail</i>\n");
  EXPECT_EQ(StoredPassword("alt"), alt_cipher);
  EXPECT_EQ(StoredPassword("schwach"), weak);
  EXPECT_EQ(Decrypt(StoredPassword("neu"), kPasswordKey), "pw3");

  static const struct {
    const char* user;
    const char* password;
    const char* expected_start;
  } kCases[] = {
      {"alt", "Geheim 123", "K|alt|"},
      {"d'Artagnan", "it's;me", "G|d&#39;Artagnan|"},
      {"schwach", "Sommer 2026", "K|schwach|"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.user);
    EXPECT_EQ(Login(c.user, c.password).rfind(c.expected_start, 0), 0u);
    const std::string hash = StoredPassword(c.user);
    EXPECT_EQ(hash.rfind(kConfiguredHash, 0), 0u) << hash;
    // The new hash is the password's: right and wrong are told apart as
    // before, and it is not stored once more.
    EXPECT_EQ(Login(c.user, c.password).rfind(c.expected_start, 0), 0u);
    EXPECT_EQ(Login(c.user, "falsch"), "<i>Falsches PWD</i>\n");
    EXPECT_EQ(StoredPassword(c.user), hash);
  }
}

TEST_P(ActionsTest, IdentifierAgeLimits) {
  const std::int64_t user = AddUser("carl", "pw", "Z");
  const std::int64_t active = AddUser("clara", "pw", "G");
  auto page_at = [&](const char* route, int minutes, const std::string& state = "G") {
    const std::string_view r(route);
    const bool visit_page = r == "/report" || r == "/repperiod" || r == "/hours" ||
                            r == "/password" || r == "/clock";
    const std::string id = visit_page ? View(state, active, MinutesAgo(minutes))
                                      : Identifier(state, user, MinutesAgo(minutes));
    return Get(std::string(route) + "?ID=" + id).body;
  };
  // A "Z" account is not clocked: the clock action answers without writing,
  // which shows that the identifier passed the age check.
  const auto clock_at = [&](int minutes) {
    return Get("/settings?ID=" +
               Identifier("Z", user, MinutesAgo(minutes), true, IdentifierPurpose::kClock))
        .body;
  };
  EXPECT_EQ(clock_at(2), "<p><BR>carl Konto nicht aktiviert</p>\n");
  EXPECT_EQ(clock_at(3), "<x>Session ungültig 3</x>\n");
  EXPECT_EQ(page_at("/report", 2).rfind("S|", 0), 0u);
  EXPECT_EQ(page_at("/report", 3), "<x>Session ungültig</x>\n");
  EXPECT_EQ(page_at("/clock", 2).rfind("K|clara|", 0), 0u);
  EXPECT_EQ(page_at("/clock", 3), "<x>Session ungültig</x>\n");
  EXPECT_EQ(page_at("/password", 5).rfind("P|", 0), 0u);
  EXPECT_EQ(page_at("/password", 6), "<x>Session ungültig</x>\n");
  EXPECT_EQ(page_at("/hours", 6), "<x>Session ungültig</x>\n");
  EXPECT_EQ(page_at("/repperiod", 5).rfind("<p><BR>Hallo clara ,", 0), 0u);
  EXPECT_EQ(page_at("/repperiod", 6), "<x>Session ungültig </x>\n");
  const std::string too_old = Identifier("Z", user, MinutesAgo(1441));
  EXPECT_EQ(Get("/approve?ID=" + too_old).body, "<p>Session abgelaufen " + too_old + "</p>\n");
  EXPECT_EQ(page_at("/approve", 1440, "Z"), "<p>Account aktiviert carl</p>\n");
  EXPECT_EQ(db_.Value("SELECT LastIn FROM `user`"), "G");

  // Without an identifier: the fixed age 46080.
  EXPECT_EQ(Get("/settings").body, "<x>Session ungültig 46080</x>\n");
  EXPECT_EQ(Get("/report").body, "<x>Session ungültig</x>\n");
  EXPECT_EQ(Get("/repperiod").body, "<x>Session ungültig </x>\n");
  EXPECT_EQ(Get("/approve?id=x").body, "<p>Session abgelaufen </p>\n");
}

// The age counts real elapsed time from the signed issue time: an identifier
// of the previous month whose minute of the month looks fresh, and one
// issued ahead of now, are refused like a stale one, before the database.
TEST_P(ActionsTest, IdentifiersFromAnotherMonthOrAheadOfNowAreRefused) {
  const std::int64_t user = AddUser("lena", "pw", "Z");
  // The same day and time of the previous month: its 14 digits alone give
  // an age of about 0 (on the 29th to the 31st a shorter month moves the day
  // on; the identifier is still four weeks old).
  const std::time_t now = std::time(nullptr);
  std::tm month_ago{};
  localtime_r(&now, &month_ago);
  month_ago.tm_mon -= 1;
  month_ago.tm_isdst = -1;
  const std::int64_t month_seconds = now - mktime(&month_ago);
  ASSERT_GT(month_seconds, 27 * 86400);
  // Each made for the route it is sent to, so that only its time refuses it.
  for (const std::int64_t seconds_ago : {month_seconds, std::int64_t{-5 * 60 - 30}}) {
    SCOPED_TRACE(seconds_ago);
    const std::string activation = Identifier("Z", user, seconds_ago);
    EXPECT_EQ(Get("/settings?ID=" + Identifier("Z", user, seconds_ago, true,
                                               IdentifierPurpose::kClock))
                  .body.rfind("<x>Session ungültig ", 0),
              0u);
    EXPECT_EQ(Get("/report?ID=" + View("Z", user, seconds_ago)).body, "<x>Session ungültig</x>\n");
    EXPECT_EQ(Get("/repperiod?ID=" + View("Z", user, seconds_ago) + "&Period=1").body,
              "<x>Session ungültig </x>\n");
    EXPECT_EQ(Get("/approve?ID=" + activation).body, "<p>Session abgelaufen " + activation + "</p>\n");
  }
  const std::string ahead =
      Identifier("Z", user, -5 * 60 - 30, true, IdentifierPurpose::kClock);
  EXPECT_EQ(Get("/settings?ID=" + ahead).body, "<x>Session ungültig -5</x>\n");
  EXPECT_EQ(db_.Query("SELECT LastIn, (SELECT COUNT(*) FROM jobs) FROM `user`"),
            (std::vector<std::vector<std::string>>{{"Z", "0"}}));
  // Within a minute of clock skew (another server's clock) it still counts.
  EXPECT_EQ(Get("/approve?ID=" + Identifier("Z", user, -50)).body,
            "<p>Account aktiviert lena</p>\n");
}

TEST_P(ActionsTest, ForgedIdentifiersAreRefusedWithoutTheDatabase) {
  const std::int64_t user = AddUser("eva", "pw", "G");
  // Settings whose database cannot be reached: a refusal that came after a
  // database access would show "Server connect failed." instead.
  config_ = WriteConfig("nodb.conf", "db_host = localhost\ndb_socket = /nonexistent.sock\n"
                                     "db_user = u\ndb_password = p\ndb_name = n\n");
  // Made anew for each check, in the same minute as it: the refusal shows
  // the age of the 14 digits, which is 0.
  auto forged = [&](std::size_t which, IdentifierPurpose purpose) {
    const std::string good = Identifier("G", user, 0, true, purpose);
    auto changed = [&](std::size_t at, std::string_view to) {
      std::string text = good;
      text.replace(at, to.size(), to);
      return text;
    };
    const std::string stale = Identifier("G", user, MinutesAgo(10), true, purpose);
    const std::string forgeries[] = {
        changed(7, good[7] == '1' ? "2" : "1"),    // another user number
        changed(53, good[53] == '0' ? "1" : "0"),  // another signature
        good.substr(0, 14),                        // no signature
        good.substr(0, 38) + stale.substr(38),     // an old signature, a new time
        changed(25, "0000000000009"),              // another session counter
        changed(24, purpose == IdentifierPurpose::kClock ? "2" : "1"),  // another purpose
    };
    return forgeries[which];
  };
  for (std::size_t which = 0; which < 6; ++which) {
    SCOPED_TRACE(which);
    EXPECT_EQ(
        InOneMinute([&] { return Get("/settings?ID=" + forged(which, IdentifierPurpose::kClock)); })
            .body,
        "<x>Session ungültig 0</x>\n");
    EXPECT_EQ(Get("/report?ID=" + forged(which, IdentifierPurpose::kView)).body,
              "<x>Session ungültig</x>\n");
    EXPECT_EQ(Get("/repperiod?ID=" + forged(which, IdentifierPurpose::kView) + "&Period=1").body,
              "<x>Session ungültig </x>\n");
  }
  // A page's identifier never books, even unspent and in time.
  EXPECT_EQ(InOneMinute([&] { return Get("/settings?ID=" + View("G", user)); }).body,
            "<x>Session ungültig 0</x>\n");
  const std::string good = Identifier("G", user);
  const std::string unsigned_link = Identifier("Z", user, 0, false);
  EXPECT_EQ(Get("/approve?ID=" + unsigned_link).body,
            "<p>Session abgelaufen " + unsigned_link + "</p>\n");
  // The genuine identifier goes on to the database, which is not there.
  EXPECT_NE(Get("/settings?ID=" + good).body.find("Error: Server connect failed."),
            std::string::npos);
  EXPECT_NE(Login("eva", "pw").find("Error: Server connect failed."), std::string::npos);
  // A stale identifier still gets its own refusal with the server gone.
  EXPECT_EQ(Get("/settings?ID=" + Identifier("G", user, MinutesAgo(10))).body,
            "<x>Session ungültig 10</x>\n");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM zeiten"), "0");
}

// A MariaDB server of a test's own, so stopping it disturbs no other test;
// stopped when the object goes away.
class OwnDatabaseServer {
 public:
  OwnDatabaseServer() { Run("start"); }
  ~OwnDatabaseServer() { Run("stop"); }
  OwnDatabaseServer(const OwnDatabaseServer&) = delete;
  OwnDatabaseServer& operator=(const OwnDatabaseServer&) = delete;

  bool Run(const std::string& command) const {
    const std::string script = std::string(STEMPELUHR_SOURCE_DIR) + "/scripts/private-mariadb.sh";
    return std::system((script + " " + command + " " + dir_.path() + " >/dev/null").c_str()) == 0;
  }
  std::string SettingsText() const {
    std::ifstream password_file(dir_.path() + "/app_password");
    std::string password;
    std::getline(password_file, password);
    return "db_host = localhost\ndb_socket = " + dir_.path() +
           "/mysqld.sock\ndb_user = stempeluhr\ndb_password = " + password +
           "\ndb_name = stempeluhr\n";
  }

 private:
  TempDir dir_;
};

TEST_P(ActionsTest, StoppedDatabaseServer) {
  OwnDatabaseServer server;
  config_ = WriteConfig("own.conf", server.SettingsText());
  EXPECT_EQ(Login("niemand", "x"), "<i>Unbekannter Benutzer!</i>\n");

  ASSERT_TRUE(server.Run("stop"));
  EXPECT_NE(Login("niemand", "x").find("Error: Server connect failed."), std::string::npos);
  EXPECT_EQ(Get("/settings?ID=" + Identifier("G", 1, MinutesAgo(3))).body,
            "<x>Session ungültig 3</x>\n");
  ASSERT_TRUE(server.Run("start"));
  EXPECT_EQ(Login("niemand", "x"), "<i>Unbekannter Benutzer!</i>\n");

  // Restarted between two requests: a worker's kept connection is dead, and
  // the next request is served on a new one without an error.
  ASSERT_TRUE(server.Run("stop"));
  ASSERT_TRUE(server.Run("start"));
  EXPECT_EQ(Login("niemand", "x"), "<i>Unbekannter Benutzer!</i>\n");
}

// An identifier allows the one event it was issued for: it carries the
// account's session counter, which every clock event increases. After clock
// in, clock out and the state back at "G", the first identifier is spent;
// so is one issued beside it, even within the same second.
TEST_P(ActionsTest, IdentifiersAreSpentByTheirEvent) {
  AddUser("moritz", "pw", "G");
  db_.Execute("UPDATE `user` SET LastTime = now() - INTERVAL 1 HOUR");
  const std::string expired = "<x><BR>Session abgelaufen: 192.0.2.7</x>\n";
  const std::string first = FirstIdentifier(Login("moritz", "pw"));
  const std::string beside = FirstIdentifier(Login("moritz", "pw"));
  EXPECT_NE(Get("/settings?ID=" + first).body.find("Kommen gespeichert"), std::string::npos);
  EXPECT_EQ(Get("/settings?ID=" + first).body, expired);
  EXPECT_EQ(Get("/settings?ID=" + beside).body, expired);
  const std::string second = FirstIdentifier(Login("moritz", "pw"));
  EXPECT_NE(Get("/settings?ID=" + second).body.find("Gehen gespeichert"), std::string::npos);
  EXPECT_EQ(db_.Value("SELECT LastIn FROM `user`"), "G");
  EXPECT_EQ(Get("/settings?ID=" + first).body, expired);
  EXPECT_EQ(Get("/settings?ID=" + second).body, expired);
  EXPECT_EQ(db_.Query("SELECT COUNT(*), COUNT(outTime) FROM zeiten"),
            (std::vector<std::vector<std::string>>{{"1", "1"}}));
  // A new login books again.
  const std::string third = FirstIdentifier(Login("moritz", "pw"));
  EXPECT_NE(Get("/settings?ID=" + third).body.find("Kommen gespeichert"), std::string::npos);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM zeiten WHERE outTime IS NULL"), "1");
}

TEST_P(ActionsTest, InterleavedUsersSeeOnlyTheirOwn) {
  struct Person {
    std::string name, password, mail, address, query;
    std::int64_t id = 0;
  };
  Person people[] = {{"Anna Arndt", "pa", "anna@a.example", "192.0.2.11", "q=anna-query"},
                     {"Bruno Brandt", "pb", "bruno@b.example", "198.51.100.22", "q=bruno-query"}};
  for (Person& p : people) p.id = AddUser(p.name, p.password, "G", p.mail);
  std::vector<std::string> identifiers[2];
  // The same steps for each, one request of one after one of the other;
  // between them the first user's failed request (500) and a 404.
  auto answers_of = [&](int who, const char* state_after_clock) {
    const Person& p = people[who];
    const Environment from{{"REMOTE_ADDR", p.address}};
    std::vector<std::string> answers;
    answers.push_back(
        Post("/welcome", FormBody({{"usertxt", p.name}, {"passtxt", p.password}}), from).body);
    identifiers[who].push_back(FirstIdentifier(answers.back()));
    answers.push_back(Get("/settings?ID=" + identifiers[who].back(), from).body);
    answers.push_back(Get("/sysinfo?" + p.query, from).body);
    if (who == 0) {
      CgiOutput failed =
          Post("/account", "usertxt=" + PercentEncode(p.name) + "&Passwrd=x&a=1&b=2&c=3", from);
      EXPECT_EQ(failed.status, 500);
      answers.push_back(failed.body);
      answers.push_back(Get("/nothing?" + p.query, from).body);
    }
    identifiers[who].push_back(View(state_after_clock, p.id));
    answers.push_back(Get("/repperiod?ID=" + identifiers[who].back() + "&Period=1", from).body);
    return answers;
  };
  std::vector<std::string> answers[2];
  for (int round = 0; round < 2; ++round) {
    for (int who = 0; who < 2; ++who) {
      for (std::string& answer : answers_of(who, round == 0 ? "K" : "G")) {
        answers[who].push_back(std::move(answer));
      }
    }
  }
  for (int who = 0; who < 2; ++who) {
    const Person& other = people[1 - who];
    std::vector<std::string> foreign = {other.name, other.mail, other.address, other.query};
    for (const std::string& id : identifiers[1 - who]) foreign.push_back(id.substr(0, 14));
    for (const std::string& answer : answers[who]) {
      for (const std::string& text : foreign) {
        EXPECT_EQ(answer.find(text), std::string::npos) << text << " in:\n" << answer;
      }
    }
    EXPECT_NE(answers[who].front().find(people[who].name), std::string::npos);
  }
  EXPECT_EQ(
      db_.Query("SELECT u.Name, z.ipInTime, z.ipOutTime FROM zeiten z JOIN `user` u "
                "USING (iduser) ORDER BY z.idzeiten"),
      (std::vector<std::vector<std::string>>{{"Anna Arndt", "192.0.2.11", "192.0.2.11"},
                                             {"Bruno Brandt", "198.51.100.22", "198.51.100.22"}}));
}

TEST_P(ActionsTest, ClockRefusalsAndEdges) {
  const std::int64_t user = AddUser("fritz", "pw", "G");
  auto clock = [&](const std::string& state, std::int64_t who = 0) {
    const std::string id = Identifier(state, who ? who : user);
    return Get("/settings?ID=" + id + "&ID=" + id).body;  // the last ID counts
  };
  EXPECT_EQ(clock("G", 999999), "<x><BR>Session abgelaufen: 192.0.2.7</x>\n");
  EXPECT_EQ(clock("K"), "<x><BR>Session abgelaufen: 192.0.2.7</x>\n");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM zeiten"), "0");

  // Clock-out closes every open row with the same end, address and minutes.
  // 100 s are one whole minute (rounding would make two), and stay one when
  // the clock event starts a few seconds later on a busy machine.
  db_.Execute("UPDATE `user` SET LastIn = 'K', LastTime = now() - INTERVAL 100 SECOND");
  for (int i = 0; i < 2; ++i) {
    db_.Execute("INSERT INTO zeiten (iduser, inTime, mins) VALUES (?, now(), 0)", {user});
  }
  EXPECT_NE(clock("K").find("Gehen gespeichert"), std::string::npos);
  EXPECT_EQ(db_.Query("SELECT COUNT(*), COUNT(DISTINCT outTime), MIN(mins), MAX(mins) "
                      "FROM zeiten WHERE outTime IS NOT NULL"),
            (std::vector<std::vector<std::string>>{{"2", "1", "1", "1"}}));

  // An unknown stored letter equal to the identifier's: nothing, empty page.
  // (Any unknown letter is coded as "42", which reads back as "A".)
  db_.Execute("UPDATE `user` SET LastIn = 'A'");
  EXPECT_EQ(clock("X"), "");
  EXPECT_EQ(db_.Value("SELECT LastIn FROM `user`"), "A");

  // Without a stored clock-in time the minutes count from 30 December 1899.
  db_.Execute("UPDATE `user` SET LastIn = 'K', LastTime = NULL");
  db_.Execute("INSERT INTO zeiten (iduser, inTime, mins) VALUES (?, now(), 0)", {user});
  EXPECT_NE(clock("K").find("Gehen gespeichert"), std::string::npos);
  EXPECT_GT(std::stoll(db_.Value("SELECT MAX(mins) FROM zeiten")), 60LL * 24 * 365 * 126);
}

TEST_P(ActionsTest, OverlappingClockInsLeaveOnePeriod) {
  const std::int64_t user = AddUser("gustav", "pw", "G");
  const std::string id = Identifier("G", user);
  std::vector<std::future<CgiOutput>> runs;
  for (int i = 0; i < 6; ++i) {
    runs.push_back(std::async(std::launch::async, [&] { return Get("/settings?ID=" + id); }));
  }
  int stored = 0;
  for (auto& run : runs) stored += run.get().body.find("Kommen gespeichert") != std::string::npos;
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM zeiten WHERE outTime IS NULL"), "1");
  EXPECT_EQ(db_.Value("SELECT LastIn FROM `user`"), "K");
}

TEST_P(ActionsTest, ReportJobs) {
  const std::int64_t user = AddUser("hans", "pw", "G", "h<b>@example.org");
  db_.Execute("INSERT INTO `user` (Name, pwd, LastIn) VALUES ('ohnemail', '', 'G')");
  static const struct {
    const char* query;
    const char* period_name;
    const char* action;
  } kCases[] = {
      {"&Period=1", "des aktuellen Monats", "zeitmail1"},
      {"&Period=3", "alle Monate", "zeitmail3"},
      {"", "", "zeitmail"},
      {"&Period=4", "", "zeitmail4"},
      {"&Period=01", "", "zeitmail01"},
      {"&Period=1&Period=2", "dieses und letztes Monats", "zeitmail2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.query);
    const std::string page = Get("/repperiod?ID=" + View("G", user) + c.query).body;
    EXPECT_EQ(page, std::string("<p><BR>Hallo hans ,<BR>Die Stundenliste fuer den <BR>Zeitraum ") +
                        c.period_name +
                        "<BR>wurde an folgende Mail Adresse versandt:<BR>h&lt;b&gt;@example.org"
                        "</p>\n");
    EXPECT_EQ(db_.Value("SELECT Action FROM jobs ORDER BY idjobs DESC LIMIT 1"), c.action);
    // Out of the hourly limit's way.
    db_.Execute("UPDATE jobs SET inqTime = inqTime - INTERVAL 2 HOUR");
  }
  EXPECT_EQ(db_.Query("SELECT DISTINCT inquirer, inqIP, idUser, Intervall FROM jobs"),
            (std::vector<std::vector<std::string>>{
                {"stempeluhr", "192.0.2.7", std::to_string(user), "0"}}));
  const std::string ohne = db_.Value("SELECT iduser FROM `user` WHERE Name = 'ohnemail'");
  EXPECT_TRUE(Get("/repperiod?ID=" + View("G", std::stoll(ohne)) + "&Period=1")
                  .body.ends_with("versandt:<BR></p>\n"));
  EXPECT_EQ(Get("/repperiod?ID=" + View("G", 999999)).body,
            "<x><BR>Session abgelaufen</x>\n");
  // The period page gets the identifier three times, as received.
  const std::string page = Get("/report?ID=" + View("G", user)).body;
  const std::string id = FirstIdentifier(page);
  EXPECT_EQ(page, "S|" + id + "|" + id + "|" + id + "\n");
}

// One request, one mail: an identifier is spent by the job it queued, also
// when the same link is opened many times at once; and an account gets at
// most 5 hours lists an hour.
TEST_P(ActionsTest, HoursListRequestsCannotFloodAMailbox) {
  const std::int64_t user = AddUser("hanna", "pw", "G", "hanna@example.org");
  const std::string id = View("G", user);
  std::vector<std::future<CgiOutput>> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(std::async(std::launch::async,
                              [&] { return Get("/repperiod?ID=" + id + "&Period=1"); }));
  }
  int queued = 0;
  for (auto& run : runs) {
    const std::string body = run.get().body;
    if (body.rfind("<p><BR>Hallo hanna", 0) == 0) {
      ++queued;
    } else {
      EXPECT_EQ(body, "<x><BR>Session abgelaufen</x>\n");
    }
  }
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs"), "1");

  for (int i = 2; i <= 5; ++i) {
    EXPECT_EQ(Get("/repperiod?ID=" + View("G", user) + "&Period=1").body.rfind("<p><BR>Hallo", 0),
              0u);
  }
  const std::string sixth = Get("/repperiod?ID=" + View("G", user) + "&Period=1").body;
  EXPECT_EQ(sixth,
            "<p><BR>In der letzten Stunde wurden schon 5 Stundenlisten<BR>angefordert. Bitte "
            "versuchen Sie es<BR>später erneut.</p>\n");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs"), "5");
  // An hour later there is room again.
  db_.Execute("UPDATE jobs SET inqTime = inqTime - INTERVAL 61 MINUTE");
  EXPECT_EQ(Get("/repperiod?ID=" + View("G", user) + "&Period=1").body.rfind("<p><BR>Hallo", 0),
            0u);
}

constexpr char kMailRefusal[] =
    "<p><BR>Eingabe abgelehnt:<BR>Mail Adresse darf keine Anführungszeichen<BR>und kein "
    "Semikolon enthalten.<BR>Aktion abgebrochen !</p>\n";

TEST_P(ActionsTest, AccountCreationAndMailChange) {
  AddUser("ina", "pw", "G", "alt@example.org");
  static const struct {
    const char* name;
    std::string body;
    const char* page;
  } kCases[] = {
      {"four fields: no consent", "usertxt=x&Passwrd=y&Email=z&form=1",
       "<p><BR>Abbruch<BR>Bitte stimmen Sie den AGBs zu.<BR>Abbruch</p>\n"},
      {"screened word", "usertxt=drop+table&Passwrd=y&Email=z@x.de&a=1&b=2",
       "<p><BR>Account Info:<BR><BR>SQL Zeichen nicht erlaubt.<BR>Aktion abgebrochen !</p>\n"},
      {"screened word in the password", "usertxt=Sandra&Passwrd=1+and+1&Email=z@x.de&a=1&b=2",
       "<p><BR>Account Info:<BR><BR>SQL Zeichen nicht erlaubt.<BR>Aktion abgebrochen !</p>\n"},
      {"injection", "usertxt=%27+OR+1%3D1+--&Passwrd=y&Email=z@x.de&a=1&b=2",
       "<p><BR>Account Info:<BR><BR>SQL Zeichen nicht erlaubt.<BR>Aktion abgebrochen !</p>\n"},
      {"quotes only", "usertxt=%27%22%3B&Passwrd=y&Email=z@x.de&a=1&b=2",
       "<p><BR>Account Info:<BR><BR>SQL Zeichen nicht erlaubt.<BR>Aktion abgebrochen !</p>\n"},
      {"blank name", "usertxt=+++&Passwrd=y&Email=z@x.de&a=1&b=2",
       "<p><BR>Account Info:<BR><BR>SQL Zeichen nicht erlaubt.<BR>Aktion abgebrochen !</p>\n"},
      {"taken, wrong password", "usertxt=INA&Passwrd=nein&Email=z@x.de&a=1&b=2",
       "<i><BR>Username schon vergeben<BR>Bitte aendern..</i>\n"},
      {"other letter case", "usertxt=INA&Passwrd=pw&Email=z@x.de&a=1&b=2",
       "<p><BR>Bearbeiten Name<BR>nicht erlaubt.<BR>Erstellen Sie bei<BR>Bedarf einen neuen "
       "Account</p>\n"},
      // Without the quote this would be another mailbox: refused, for a new
      // account and for a change alike, never stored altered.
      {"quote in a new mail address",
       "usertxt=mary&Passwrd=pw&Email=mary.o%27neill@example.ie&a=1&b=2", kMailRefusal},
      {"double quote in a changed mail address",
       "usertxt=ina&Passwrd=pw&Email=%22ina%22@example.org&a=1&b=2", kMailRefusal},
      {"semicolon in a changed mail address",
       "usertxt=ina&Passwrd=pw&Email=neu@example.org%3Bx@example.org&a=1&b=2", kMailRefusal},
      {"screened word and quote in the mail address",
       "usertxt=mary&Passwrd=pw&Email=drop%27@example.org&a=1&b=2",
       "<p><BR>Account Info:<BR><BR>SQL Zeichen nicht erlaubt.<BR>Aktion abgebrochen !</p>\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Post("/account", c.body).body, c.page);
  }
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user`"), "1");
  EXPECT_EQ(db_.Value("SELECT MailAdress FROM `user`"), "alt@example.org");

  // Names, addresses and passwords that hold the words inside longer words.
  EXPECT_EQ(Post("/account", FormBody({{"usertxt", "Sandra Brandt"},
                                       {"Passwrd", "anders-1"},
                                       {"Email", "paul@brandt-gmbh.de"},
                                       {"a", "1"},
                                       {"b", "2"}}))
                .body,
            "<p><BR>Account erstellt.<BR>Sie erhalten eine Mail<BR>mit einem Aktivierungslink"
            "<BR>an die Mail Adresse<BR>paul@brandt-gmbh.de</p>\n");
  db_.Execute("DELETE FROM jobs");
  db_.Execute("DELETE FROM `user` WHERE Name = 'Sandra Brandt'");

  // Five fields without "Email": the lookup fails.
  EXPECT_NE(Post("/account", "usertxt=a&Passwrd=b&x=1&y=2&z=3")
                .body.find("Error: Unknown object member: &quot;Email&quot;"),
            std::string::npos);

  // The owner changes the address (name with blanks, password with the
  // quote that registration removed): it waits for its confirmation, the
  // old address hears of it first.
  EXPECT_EQ(Post("/account", "usertxt=+ina+&Passwrd=p%27w&Email=neu@example.org&a=1&b=2").body,
            "<p><BR>Account aktualisiert.<BR>Neue Mail Adresse<BR>neu@example.org<BR>Bitte bestätigen Sie die neue Adresse über den Link in der Mail.</p>\n");
  EXPECT_EQ(db_.Query("SELECT MailAdress, NewMailAdress, LastIn FROM `user`"),
            (std::vector<std::vector<std::string>>{{"alt@example.org", "neu@example.org", "G"}}));
  EXPECT_EQ(db_.Query("SELECT Action FROM jobs ORDER BY idjobs"),
            (std::vector<std::vector<std::string>>{{"mailnotice"}, {"mailchange"}}));
  db_.Execute("DELETE FROM jobs");

  // Outside text is stored intact and shown escaped; only three fields is
  // enough (the consent rule counts exactly four).
  EXPECT_EQ(Post("/account", FormBody({{"usertxt", "<script>x</script>"},
                                       {"Passwrd", "p"},
                                       {"Email", "<script>@example.org"}}))
                .body,
            "<p><BR>Account erstellt.<BR>Sie erhalten eine Mail<BR>mit einem Aktivierungslink"
            "<BR>an die Mail Adresse<BR>&lt;script&gt;@example.org</p>\n");
  EXPECT_EQ(
      db_.Query("SELECT Name, MailAdress FROM `user` WHERE LastIn = 'Z'"),
      (std::vector<std::vector<std::string>>{{"<script>x</script>", "<script>@example.org"}}));
  db_.Execute("UPDATE `user` SET LastIn = 'G' WHERE LastIn = 'Z'");
  EXPECT_EQ(Login("<script>x</script>", "p").rfind("K|&lt;script&gt;x&lt;/script&gt;|", 0), 0u);
}

// The activation link went to the address typed at registration; when that
// was wrong, changing it through the form must bring a new link, or the
// account could never be activated.
TEST_P(ActionsTest, MailChangeBeforeActivationQueuesANewActivation) {
  const std::int64_t otto = AddUser("otto", "pw", "Z", "otto@exmaple.org");
  AddUser("paula", "pw", "G", "paula@example.org");
  auto change = [&](const std::string& name, const std::string& mail) {
    return Post(
               "/account",
               FormBody(
                   {{"usertxt", name}, {"Passwrd", "pw"}, {"Email", mail}, {"a", "1"}, {"b", "2"}}),
               {{"REMOTE_ADDR", "192.0.2.9"}})
        .body;
  };
  auto changed_page = [](const std::string& mail) {
    return "<p><BR>Account aktualisiert.<BR>Neue Mail Adresse<BR>" + mail + "</p>\n";
  };
  EXPECT_EQ(change("otto", "otto@example.org"), changed_page("otto@example.org"));
  EXPECT_EQ(db_.Query("SELECT j.inquirer, j.inqIP, j.idUser, j.Action, j.Intervall, u.MailAdress, "
                      "u.LastIn FROM jobs j JOIN `user` u ON u.iduser = j.idUser"),
            (std::vector<std::vector<std::string>>{{"stempeluhr", "192.0.2.9", std::to_string(otto),
                                                    "regmail", "0", "otto@example.org", "Z"}}));
  // The same address again: the described page, and no mail. An activated
  // account's new address: no activation mail, it waits for confirmation.
  EXPECT_EQ(change("otto", "otto@example.org"), changed_page("otto@example.org"));
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs"), "1");
  EXPECT_EQ(change("paula", "paula@firma.example"),
            "<p><BR>Account aktualisiert.<BR>Neue Mail Adresse<BR>paula@firma.example<BR>Bitte bestätigen Sie die neue Adresse über den Link in der Mail.</p>\n");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs WHERE Action = 'regmail'"), "1");
  EXPECT_EQ(db_.Query("SELECT MailAdress, NewMailAdress FROM `user` WHERE Name = 'paula'"),
            (std::vector<std::vector<std::string>>{{"paula@example.org", "paula@firma.example"}}));
}

// Two registrations of one new name: both look the name up before either has
// stored it, and the unique key of `Name` stops the later insert. Its sender
// gets the page of a name already taken, never the server's duplicate-entry
// text on the 500 page.
TEST_P(ActionsTest, RegistrationsOfOneNameAtOnce) {
  // Two workers, so that two requests run at once in the persistent mode too
  // (started before any thread of this test).
  if (GetParam() == Mode::kFastCgi) {
    server_ =
        std::make_unique<FastCgiServer>(templates_dir_, std::vector<std::string>{"--workers", "2"});
  }
  auto register_as = [&](const std::string& name, const std::string& password) {
    return Post("/account", FormBody({{"usertxt", name},
                                      {"Passwrd", password},
                                      {"Email", "r@example.org"},
                                      {"a", "1"},
                                      {"b", "2"}}));
  };
  const std::string taken = "<i><BR>Username schon vergeben<BR>Bitte aendern..</i>\n";

  // The race made certain: another session has inserted "rosa" and not yet
  // committed, so the registration's look-up finds nothing and its insert
  // waits for that row; the commit then makes it a duplicate.
  {
    Connection other(db_.AppSettings());
    Transaction held(other, Isolation::kReadCommitted);
    other.Execute(kInsertUser, {"rosa", "00", "r@example.org", "192.0.2.1"});
    auto loser = std::async(std::launch::async, [&] { return register_as("rosa", "anders"); });
    // Its look-up is done once its insert runs, which cannot end before
    // the held row is committed or rolled back.
    bool waiting = false;
    for (int i = 0; i < 500 && !waiting; ++i) {
      waiting = db_.Value(
                    "SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                    "WHERE DB = ? AND USER = 'stempeluhr' AND INFO LIKE 'INSERT INTO `user`%'",
                    {db_.name()}) == "1";
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(waiting) << "the registration never reached its insert";
    held.Commit();
    const CgiOutput out = loser.get();
    EXPECT_EQ(out.status, 200);
    EXPECT_EQ(out.body, taken);
  }
  EXPECT_EQ(db_.Query("SELECT Name, pwd FROM `user`"),
            (std::vector<std::vector<std::string>>{{"rosa", "00"}}));
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs"), "0");

  // Real pairs at once, with different passwords: whichever comes second,
  // by the look-up or by the unique key, gets the same page.
  constexpr int kPairs = 20;
  for (int i = 0; i < kPairs; ++i) {
    SCOPED_TRACE(i);
    const std::string name = "paar" + std::to_string(i);
    auto first = std::async(std::launch::async, [&] { return register_as(name, "eins"); });
    auto second = std::async(std::launch::async, [&] { return register_as(name, "zwei"); });
    const CgiOutput outs[] = {first.get(), second.get()};
    int created = 0;
    for (const CgiOutput& out : outs) {
      EXPECT_EQ(out.status, 200) << out.body;
      if (out.body.find("Account erstellt.") != std::string::npos) {
        ++created;
      } else {
        EXPECT_EQ(out.body, taken);
      }
    }
    EXPECT_EQ(created, 1);
  }
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user` WHERE Name LIKE 'paar%'"),
            std::to_string(kPairs));
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM jobs"), std::to_string(kPairs));
}

// Bytes that are not UTF-8 and values longer than their column are refused
// on the action's own page before any statement: nothing is written, and the
// database's error text (naming tables and columns) never shows.
TEST_P(ActionsTest, BadInputStopsAtTheDoor) {
  const std::string refused = "<BR>Eingabe abgelehnt:<BR>";
  const std::string stop = "<BR>Aktion abgebrochen !";
  const std::string umlauts_100 = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "\xC3\xA4";
    return s;
  }();
  auto account = [&](std::string_view name, std::string_view password, std::string_view mail,
                     Environment env = {}) {
    return Post("/account",
                FormBody({{"usertxt", name},
                          {"Passwrd", password},
                          {"Email", mail},
                          {"a", "1"},
                          {"b", "2"}}),
                std::move(env))
        .body;
  };
  static const struct {
    const char* what;
    std::string name, password, mail;
    std::string message;
    Environment env = {};
  } kAccounts[] = {
      {"name not UTF-8", "J\xF6rg", "pw", "j@example.org",
       "Benutzername enthält ungültige Zeichen."},
      {"name cut in a character", "Jo\xC3", "pw", "j@example.org",
       "Benutzername enthält ungültige Zeichen."},
      {"name of 101 characters", std::string(101, 'n'), "pw", "j@example.org",
       "Benutzername ist zu lang<BR>(höchstens 100 Zeichen)."},
      {"password not UTF-8", "jo", "\xFF", "j@example.org", "Passwort enthält ungültige Zeichen."},
      {"password of 117 bytes", "jo", std::string(117, 'p'), "j@example.org",
       "Passwort ist zu lang<BR>(höchstens 116 Bytes, Umlaute zählen doppelt)."},
      {"mail address not UTF-8", "jo", "pw", "j\x80@example.org",
       "Mail Adresse enthält ungültige Zeichen."},
      {"mail address of 256", "jo", "pw", std::string(244, 'm') + "@example.org",
       "Mail Adresse ist zu lang<BR>(höchstens 255 Zeichen)."},
      {"client address not UTF-8",
       "jo",
       "pw",
       "j@example.org",
       "Client-Adresse enthält ungültige Zeichen.",
       {{"X_FORWARDED_FOR", "10.0.0.1\xFF"}}},
  };
  for (const auto& c : kAccounts) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(account(c.name, c.password, c.mail, c.env),
              "<p>" + refused + c.message + stop + "</p>\n");
  }
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user`"), "0");

  // At the limits everything is stored; the address is cut before a
  // character that does not fit into 255 bytes.
  EXPECT_NE(account(umlauts_100, std::string(116, 'p'), std::string(243, 'm') + "@example.org",
                    {{"X_FORWARDED_FOR", std::string(254, '1') + "\xC3\xA4"}})
                .find("Account erstellt."),
            std::string::npos);
  EXPECT_EQ(db_.Query("SELECT CHAR_LENGTH(Name), LENGTH(pwd), CHAR_LENGTH(MailAdress), CreateIP "
                      "FROM `user`"),
            (std::vector<std::vector<std::string>>{{"100", "240", "255", std::string(254, '1')}}));
  db_.Execute("UPDATE `user` SET LastIn = 'G'");
  const std::int64_t user = std::stoll(db_.Value("SELECT iduser FROM `user`"));
  EXPECT_EQ(Login(umlauts_100, std::string(116, 'p')).rfind("K|", 0), 0u);

  // The login's own page.
  static const struct {
    std::string name, password, message;
  } kLogins[] = {
      {"\xFF", "pw", "Benutzername enthält ungültige Zeichen."},
      {umlauts_100 + "x", "pw", "Benutzername ist zu lang<BR>(höchstens 100 Zeichen)."},
      {"jo", "\xC0\xAF", "Passwort enthält ungültige Zeichen."},
      {"jo", std::string(117, 'p'),
       "Passwort ist zu lang<BR>(höchstens 116 Bytes, Umlaute zählen doppelt)."},
  };
  for (const auto& c : kLogins) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Login(c.name, c.password), "<i>" + refused + c.message + stop + "</i>\n");
  }

  // The clock, the activation and the report request with an address that
  // is not UTF-8, and a period that does not fit the job row.
  const std::string bad_address =
      "<p>" + refused + "Client-Adresse enthält ungültige Zeichen." + stop + "</p>\n";
  const Environment latin1 = {{"REMOTE_ADDR", "Caf\xE9"}};
  EXPECT_EQ(Get("/settings?ID=" + Identifier("G", user), latin1).body, bad_address);
  EXPECT_EQ(Get("/repperiod?ID=" + View("G", user) + "&Period=1", latin1).body, bad_address);
  db_.Execute("UPDATE `user` SET LastIn = 'Z'");
  EXPECT_EQ(Get("/approve?ID=" + Identifier("Z", user), latin1).body, bad_address);
  db_.Execute("UPDATE `user` SET LastIn = 'G'");
  EXPECT_EQ(Get("/repperiod?ID=" + View("G", user) + "&Period=%FF").body,
            "<p>" + refused + "Zeitraum enthält ungültige Zeichen." + stop + "</p>\n");
  EXPECT_EQ(Get("/repperiod?ID=" + View("G", user) + "&Period=" + std::string(33, '1')).body,
            "<p>" + refused + "Zeitraum ist zu lang<BR>(höchstens 32 Zeichen)." + stop + "</p>\n");
  EXPECT_EQ(db_.Query("SELECT (SELECT COUNT(*) FROM zeiten), (SELECT COUNT(*) FROM jobs), LastIn, "
                      "RegisterIP FROM `user`"),
            (std::vector<std::vector<std::string>>{{"0", "1", "G", "NULL"}}));
  // A period of 32 characters fills the job row exactly.
  EXPECT_NE(Get("/repperiod?ID=" + View("G", user) + "&Period=" + std::string(32, '1'))
                .body.find("Hallo"),
            std::string::npos);
  EXPECT_EQ(db_.Value("SELECT Action FROM jobs ORDER BY idjobs DESC LIMIT 1"),
            "zeitmail" + std::string(32, '1'));
}

TEST_P(ActionsTest, ActivationOnlyForNewAccountsAndOnce) {
  const std::int64_t user = AddUser("jan", "pw", "Z");
  const std::int64_t busy = AddUser("kai", "pw", "K");
  auto approve = [&](const std::string& state, std::int64_t who) {
    return Get("/approve?ID=" + Identifier(state, who, 0, true, IdentifierPurpose::kActivation) +
               "&id=x")
        .body;  // "id" is not "ID"
  };
  EXPECT_EQ(approve("K", busy), "<p><BR>Session abgelaufen: 192.0.2.7</p>\n");
  EXPECT_EQ(db_.Value("SELECT LastIn FROM `user` WHERE Name='kai'"), "K");
  EXPECT_EQ(approve("Z", 999999), "<p><BR>Session abgelaufen: 192.0.2.7</p>\n");
  EXPECT_EQ(approve("Z", user), "<p>Account aktiviert jan</p>\n");
  EXPECT_EQ(approve("Z", user), "<p><BR>Session abgelaufen: 192.0.2.7</p>\n");
  EXPECT_EQ(db_.Query("SELECT LastIn, RegisterIP, RegisterTime IS NOT NULL FROM `user` "
                      "WHERE Name='jan'"),
            (std::vector<std::vector<std::string>>{{"G", "192.0.2.7", "1"}}));
}

// What only the persistent mode has: one connection kept across requests
// and closed after a failed one.
class PersistentModeTest : public ActionsTest {
 protected:
  // The ids of the program's sessions on this test's database, once the
  // count is `expected` (a closed session leaves the list a moment later).
  std::vector<std::vector<std::string>> Sessions(std::size_t expected) {
    std::vector<std::vector<std::string>> ids;
    for (int attempt = 0; attempt < 100; ++attempt) {
      ids = db_.Query(
          "SELECT ID FROM information_schema.PROCESSLIST "
          "WHERE USER = 'stempeluhr' AND DB = ?",
          {db_.name()});
      if (ids.size() == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ids;
  }
};

INSTANTIATE_TEST_SUITE_P(FastCgiOnly, PersistentModeTest, ::testing::Values(Mode::kFastCgi),
                         ModeName);

TEST_P(PersistentModeTest, OneConnectionKeptAndClosedAfterAFailure) {
  const std::int64_t user = AddUser("lena", "pw", "Z");
  auto clock = [&] {
    return Get("/settings?ID=" + Identifier("Z", user, 0, true, IdentifierPurpose::kClock));
  };
  EXPECT_EQ(Login("niemand", "x"), "<i>Unbekannter Benutzer!</i>\n");
  const auto first = Sessions(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(clock().body, "<p><BR>lena Konto nicht aktiviert</p>\n");
  EXPECT_EQ(Login("lena", "falsch"), "<i>Falsches PWD</i>\n");
  EXPECT_EQ(Sessions(1), first);

  // Fails after locking the user row in its transaction: the page is missing.
  std::filesystem::remove(templates_.path() + "/dialog.html");
  const CgiOutput failed = clock();
  EXPECT_EQ(failed.status, 500);
  EXPECT_NE(failed.body.find("Unable to open file"), std::string::npos) << failed.body;
  EXPECT_TRUE(Sessions(0).empty());
  // No lock of it is left: another session changes the row at once.
  db_.Execute("SET SESSION innodb_lock_wait_timeout = 1");
  EXPECT_EQ(db_.Execute("UPDATE `user` SET MailAdress = 'l@example.org' WHERE iduser = ?", {user}),
            1u);

  // The same worker serves the next request on a new connection.
  templates_.Write("dialog.html", "<p>%s</p>");
  EXPECT_EQ(clock().body, "<p><BR>lena Konto nicht aktiviert</p>\n");
  const auto second = Sessions(1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second, first);
}

}  // namespace
}  // namespace stempeluhr::testing
