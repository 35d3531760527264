// The clock at the door, end to end in both modes: an unknown terminal is
// refused, a badge or PIN books Kommen and Gehen in turn with the terminal
// named in the period's address, a second scan within a minute books
// nothing, an unknown badge or PIN and a deactivated person's book nothing
// and are counted until the terminal pauses, and someone clocked in since
// yesterday enters when he left before Kommen is booked, with a step token
// that holds once, for a minute, on its terminal only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/actions_fixture.h"
#include "security/session_id.h"
#include "security/session_signature.h"
#include "security/terminal_credential.h"

namespace stempeluhr::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Must equal the terminal_key written into config_ below, because GiveCredential hashes with it;
// otherwise every credential would come back unknown.
constexpr char kTerminalKey[] = "test-terminal-key";
// The plain terminal secrets are sent in the T field; the terminals table holds only their
// SecretDigest.
constexpr char kEntrance[] = "0123456789abcdef0123456789abcdef";
constexpr char kYard[] = "fedcba9876543210fedcba9876543210";

class TerminalTest : public ActionsTest {
 protected:
  TerminalTest() {
    // Every test starts with terminal_key in config_ and two terminals, Eingang and Hof.
    config_ = WriteConfig("terminal.conf",
                          "terminal_key = " + std::string(kTerminalKey) + "\n" + db_.SettingsText());
    for (const auto& [name, secret] : {std::pair{"Eingang", kEntrance}, std::pair{"Hof", kYard}}) {
      db_.Execute("INSERT INTO terminals (name, secretDigest, createdAt) VALUES (?, ?, now())",
                  {std::string(name), SecretDigest(secret)});
    }
  }

  void GiveCredential(std::int64_t user, CredentialKind kind, const std::string& value) {
    // The badge row is written directly: the digest under the test key, the kind word, and the
    // account id.
    db_.Execute("INSERT INTO badges (credential, kind, iduser, createdAt) VALUES (?, ?, ?, now())",
                {CredentialDigest(kTerminalKey, kind, value), std::string(CredentialKindWord(kind)),
                 user});
  }

  CgiOutput Scan(const std::string& field, const std::string& value,
                 const std::string& terminal = kEntrance) {
    // The default terminal is Eingang; field is "badge" or "pin", the two form fields the terminal
    // takes.
    return Post("/terminal", FormBody({{"T", terminal}, {field, value}}));
  }

  // Moves the account's last clock event (and its periods) back, as if it
  // had been made `seconds` earlier.
  void Earlier(std::int64_t user, int seconds) {
    // Both LastTime and the period times move back, so the next scan is not taken as a repeat
    // within a minute, and worked time becomes measurable. For example, 3 * 3600 yields the 180
    // minutes checked later. An open outTime stays NULL, since NULL minus an interval is NULL.
    db_.Execute("UPDATE `user` SET LastTime = LastTime - INTERVAL ? SECOND WHERE iduser = ?",
                {seconds, user});
    db_.Execute(
        "UPDATE zeiten SET inTime = inTime - INTERVAL ? SECOND, "
        "outTime = outTime - INTERVAL ? SECOND WHERE iduser = ?",
        {seconds, seconds, user});
  }

  Rows Periods() {
    // Columns are the user id, the in and out source or "-", and "1" while the period is open;
    // ordering by id gives booking order.
    return db_.Query("SELECT iduser, IFNULL(ipInTime, '-'), IFNULL(ipOutTime, '-'), "
                     "outTime IS NULL FROM zeiten ORDER BY idzeiten");
  }
};

INSTANTIATE_TEST_SUITE_P(BothModes, TerminalTest, ::testing::Values(Mode::kCgi, Mode::kFastCgi),
                         ModeName);

TEST_P(TerminalTest, AnUnknownTerminalGetsAPlainRefusal) {
  const std::int64_t anna = AddUser("anna", "pw", "G");
  GiveCredential(anna, CredentialKind::kBadge, "0004711");
  // Four refusals: an unknown T by GET, no T, an unknown T by POST, and a POST without T. Each
  // gets 403 and books nothing, even with a valid badge.
  for (const CgiOutput& answer :
       {Get("/terminal?T=nothing"), Get("/terminal"), Scan("badge", "0004711", "nothing"),
        Post("/terminal", FormBody({{"badge", "0004711"}}))}) {
    EXPECT_EQ(answer.status, 403);
    EXPECT_NE(answer.body.find("nicht als Terminal eingerichtet"), std::string::npos);
  }
  EXPECT_EQ(Periods(), Rows{});
  const CgiOutput idle = Get(std::string("/terminal?T=") + kEntrance);
  EXPECT_EQ(idle.status, 200);
  // A known terminal with no scan gets its idle form, which starts with "T|", the secret and an
  // empty field, names the terminal, and sends no Refresh header.
  EXPECT_EQ(idle.body.rfind(std::string("T|") + kEntrance + "||", 0), 0u) << idle.body;
  EXPECT_EQ(idle.raw.find("Refresh:"), std::string::npos);
  EXPECT_NE(idle.body.find("|Eingang"), std::string::npos);
}

TEST_P(TerminalTest, BadgeAndPinBookInTurnAndASecondScanBooksNothing) {
  const std::int64_t anna = AddUser("anna", "pw", "G");
  const std::int64_t bob = AddUser("bob", "pw", "G");
  GiveCredential(anna, CredentialKind::kBadge, "00A4711F");
  GiveCredential(bob, CredentialKind::kPin, "482913");
  // Without this, a first scan would fall within a minute of the accounts' creation time and could
  // count as a repeat.
  Earlier(anna, 600);
  Earlier(bob, 600);

  // A reader types lower-case hex as well.
  std::string answer = Scan("badge", "00a4711f").body;
  EXPECT_NE(answer.find("<div class=\"answer in\" role=\"status\"><p>anna</p><p>Kommen "
                        "gespeichert</p><p>"),
            std::string::npos)
      << answer;
  // Kommen was just booked, so today's worked time is still zero.
  EXPECT_NE(answer.find("<p>Heute: 00:00 Stunden</p>"), std::string::npos) << answer;
  // A booked answer carries a Refresh header that returns to this terminal's page after 5 seconds.
  EXPECT_NE(Scan("badge", "00a4711f").raw.find(std::string("\r\nRefresh: 5;url=terminal?T=") +
                                                kEntrance + "\r\n"),
            std::string::npos);
  // The in side records the terminal by name; the out side stays "-" while the period is open.
  EXPECT_EQ(Periods(), (Rows{{std::to_string(anna), "Terminal Eingang (192.0.2.7)", "-", "1"}}));

  // Pressed twice: nothing more.
  answer = Scan("badge", "00A4711F").body;
  EXPECT_NE(answer.find("<p>anna</p><p>bereits gebucht</p>"), std::string::npos) << answer;
  EXPECT_EQ(Periods().size(), 1u);

  // Three hours back clears the repeat guard and makes the Gehen worth 180 minutes; scanning at
  // Hof puts that terminal on the out side.
  Earlier(anna, 3 * 3600);
  answer = Scan("badge", "00A4711F", kYard).body;
  EXPECT_NE(answer.find("<div class=\"answer out\" role=\"status\"><p>anna</p><p>Gehen "
                        "gespeichert</p>"),
            std::string::npos)
      << answer;
  EXPECT_EQ(Periods(), (Rows{{std::to_string(anna), "Terminal Eingang (192.0.2.7)",
                              "Terminal Hof (192.0.2.7)", "0"}}));
  EXPECT_EQ(db_.Value("SELECT mins FROM zeiten"), "180");

  // The PIN from the keypad, and typed on a keyboard into the badge field.
  answer = Scan("pin", "482913").body;
  EXPECT_NE(answer.find("<p>bob</p><p>Kommen gespeichert</p>"), std::string::npos) << answer;
  Earlier(bob, 120);
  // The value only matches bob's PIN credential, yet it books from the badge field.
  answer = Scan("badge", "482913").body;
  EXPECT_NE(answer.find("<p>bob</p><p>Gehen gespeichert</p>"), std::string::npos) << answer;
}

TEST_P(TerminalTest, UnknownScansBookNothingAndPauseTheTerminal) {
  const std::int64_t anna = AddUser("anna", "pw", "G");
  const std::int64_t carl = AddUser("carl", "pw", "G");
  GiveCredential(anna, CredentialKind::kBadge, "1111");
  GiveCredential(carl, CredentialKind::kBadge, "2222");
  Earlier(anna, 600);
  // carl has a valid badge but is deactivated, so his scan must answer like an unknown badge.
  db_.Execute("UPDATE `user` SET DeactivatedAt = now() WHERE iduser = ?", {carl});

  const struct {
    const char* field;
    const char* value;
    const char* answer;
  } kCases[] = {
      {"badge", "9999", "Karte unbekannt"}, {"pin", "123456", "PIN unbekannt"},
      {"badge", "2222", "Karte unbekannt"},  // deactivated: his badge does nothing
      {"badge", "x'; DROP", "Karte unbekannt"}, {"pin", "12", "PIN unbekannt"},
      {"badge", "", "Karte unbekannt"},
  };
  for (const auto& c : kCases) {
    // Each refusal still answers 200 and books nothing. These six scans count toward the pause
    // along with the four that follow.
    const CgiOutput out = Scan(c.field, c.value);
    EXPECT_EQ(out.status, 200);
    EXPECT_NE(out.body.find(std::string("<p>") + c.answer + "</p>"), std::string::npos)
        << c.value << ": " << out.body;
  }
  EXPECT_EQ(Periods(), Rows{});
  // Four more unknown scans make ten on Eingang.
  for (int i = 0; i < 4; ++i) Scan("badge", "9999");
  // Ten unknown within five minutes: even a known badge waits a minute.
  std::string answer = Scan("badge", "1111").body;
  EXPECT_NE(answer.find("Zu viele unbekannte Karten oder PINs."), std::string::npos) << answer;
  EXPECT_EQ(Periods(), Rows{});
  // Only this terminal.
  EXPECT_NE(Scan("badge", "1111", kYard).body.find("Kommen gespeichert"), std::string::npos);
  // Backdating every throttle row by 61 seconds ends the pause without waiting. Earlier then moves
  // anna's Kommen at Hof back, so this scan counts as her Gehen.
  db_.Execute("UPDATE throttle_attempts SET lastAttempt = lastAttempt - INTERVAL 61 SECOND");
  Earlier(anna, 600);
  EXPECT_NE(Scan("badge", "1111").body.find("Gehen gespeichert"), std::string::npos);
}

TEST_P(TerminalTest, AForgottenGehenIsEnteredBeforeKommen) {
  const std::int64_t dora = AddUser("dora", "pw", "K");
  GiveCredential(dora, CredentialKind::kBadge, "4242");
  // dora's last event is yesterday at 08:00, with the open period inserted next, so a scan today
  // first asks when she left.
  db_.Execute("UPDATE `user` SET LastTime = CONCAT(CURDATE() - INTERVAL 1 DAY, ' 08:00:00')");
  db_.Execute("INSERT INTO zeiten (iduser, inTime, ipInTime, mins) SELECT iduser, LastTime, "
              "'192.0.2.1', 0 FROM `user`");
  const std::string yesterday = db_.Value("SELECT CURDATE() - INTERVAL 1 DAY");

  // Instead of booking, the scan answers with the step form, which starts with "TL|", the secret
  // and her name; the token is its last identifier, and the period stays open.
  const std::string step = Scan("badge", "4242").body;
  ASSERT_EQ(step.rfind(std::string("TL|") + kEntrance + "|dora|", 0), 0u) << step;
  const std::string token = LastIdentifier(step);
  ASSERT_FALSE(token.empty()) << step;
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM zeiten WHERE outTime IS NULL"), "1");

  const auto leave = [&](const std::string& with, const std::string& at,
                         const std::string& terminal = kEntrance) {
    // Tag is sent as "start"; each call posts the token and the time to the given terminal.
    return Post("/terminal",
                FormBody({{"T", terminal}, {"token", with}, {"Gehen", at}, {"Tag", "start"}}))
        .body;
  };
  // A time before the start: the step again, with the reason.
  std::string answer = leave(token, "07:00");
  EXPECT_EQ(answer.rfind("TL|", 0), 0u) << answer;
  EXPECT_NE(answer.find("Die Zeit liegt vor Ihrem Kommen"), std::string::npos) << answer;
  // Another terminal cannot use it; an old or forged one is refused.
  const std::time_t old = std::time(nullptr) - 61;
  // Signed with the right key and step purpose but issued 61 seconds ago, so only its age can
  // refuse it.
  const std::string stale = SignSessionID(
      CodeSessionID("K", std::to_string(dora), LocalClockAt(old)),
      {old, IdentifierPurpose::kTerminalStep, TerminalStepBinding(1, CounterOf(dora))},
      kSessionKey);
  // The right token at Hof, the stale one, and an ordinary identifier of dora are all refused
  // alike, and none leaves a period request.
  for (const auto& [with, terminal] :
       {std::pair{token, std::string(kYard)}, std::pair{stale, std::string(kEntrance)},
        std::pair{Identifier("K", dora), std::string(kEntrance)}}) {
    answer = leave(with, "17:05", terminal);
    EXPECT_NE(answer.find("<p>Zeit abgelaufen.</p>"), std::string::npos) << answer;
  }
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM period_requests"), "0");

  // Four digits without a colon are read as 17:05.
  answer = leave(token, "1705");
  EXPECT_NE(answer.find("<p>dora</p><p>Gehen nachgetragen</p><p>Kommen gespeichert</p>"),
            std::string::npos)
      << answer;
  // From 08:00 to 17:05 is 9 hours 5 minutes, so 545 minutes; the Eingang terminal becomes the out
  // source of yesterday's period.
  EXPECT_EQ(db_.Query("SELECT outTime, mins, ipOutTime FROM zeiten ORDER BY idzeiten")[0],
            (std::vector<std::string>{yesterday + " 17:05:00", "545",
                                      "Terminal Eingang (192.0.2.7)"}));
  EXPECT_EQ(db_.Value("SELECT state FROM period_requests"), "pending");
  // After the entered Gehen, a new open period starts with Kommen at Eingang, and LastIn is K
  // again.
  EXPECT_EQ(db_.Query("SELECT outTime IS NULL, ipInTime FROM zeiten ORDER BY idzeiten")[1],
            (std::vector<std::string>{"1", "Terminal Eingang (192.0.2.7)"}));
  EXPECT_EQ(db_.Value("SELECT LastIn FROM `user`"), "K");
  // Once only.
  EXPECT_NE(leave(token, "17:05").find("<p>Zeit abgelaufen.</p>"), std::string::npos);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM zeiten"), "2");
}

}  // namespace
}  // namespace stempeluhr::testing
