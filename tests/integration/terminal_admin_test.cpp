// The office sets up the clock at the door with stempeluhr-admin: terminals
// with their secret address, badges and PINs kept only as digests, each
// value for one person only.
#include <gtest/gtest.h>

#include <regex>

#include "integration/admin_fixture.h"
#include "security/terminal_credential.h"

namespace stempeluhr::testing {
namespace {

// Must match the terminal_key written into the config below, since the badge test computes its
// expected digests with CredentialDigest under this same key.
constexpr char kTerminalKey[] = "office-terminal-key";

// Every Run call uses terminal_config_, so these commands always see a terminal key; the last
// check calls Admin directly to get the base config without one.
class TerminalAdminTest : public AdminTest {
 protected:
  TerminalAdminTest() {
    // The base config text is copied and the two settings are appended; the printed terminal link
    // starts with public_url, as the regex in the first test expects.
    terminal_config_ =
        dir_.Write("terminal.conf", ReadFile(config_) + "terminal_key = " + kTerminalKey +
                                        "\npublic_url = https://zeit.example/\n");
  }
  AdminRun Run(std::vector<std::string> args) { return Admin(std::move(args), "", terminal_config_); }

  std::string terminal_config_;
};

TEST_F(TerminalAdminTest, TerminalsAreAddedListedAndRemoved) {
  AdminRun run = Run({"terminal", "add", "Eingang"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::smatch match;
  // The secret appears only in this link, as 64 lowercase hex characters; the table stores just
  // its SecretDigest, which the next check compares.
  ASSERT_TRUE(std::regex_search(run.out, match,
                                std::regex("https://zeit\\.example/terminal\\?T=([0-9a-f]{64})\n")))
      << run.out;
  EXPECT_EQ(db_.Value("SELECT secretDigest FROM terminals WHERE name = 'Eingang'"),
            SecretDigest(match[1].str()));
  // Names collide regardless of case: "eingang" is refused because "Eingang" exists.
  run = Run({"terminal", "add", "eingang"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "stempeluhr-admin: there is a terminal named \"eingang\" already\n");
  EXPECT_EQ(Run({"terminal", "add", "Tür\x1b]0;x"}).exit_code, 1);
  // The list pads names into a column, hence the two spaces after the name.
  EXPECT_NE(Run({"terminal", "list"}).out.find("Eingang  "), std::string::npos);
  ASSERT_EQ(Run({"terminal", "remove", "Eingang"}).exit_code, 0);
  EXPECT_EQ(Run({"terminal", "list"}).out, "No terminals.\n");
  // Removing a name that is gone fails with exit 1, while "terminal" with no subcommand is a usage
  // error with exit 2.
  EXPECT_EQ(Run({"terminal", "remove", "Eingang"}).exit_code, 1);
  EXPECT_EQ(Run({"terminal"}).exit_code, 2);
}

TEST_F(TerminalAdminTest, BadgesAndPinsBelongToOnePersonAndAreKeptAsDigests) {
  const auto anna = AddUser("Anna", "G", "2026-12-01 08:00:00");
  AddUser("Bob", "G", "2026-12-01 08:00:00");
  const auto digest = [](CredentialKind kind, const std::string& value) {
    return CredentialDigest(kTerminalKey, kind, value);
  };
  ASSERT_EQ(Run({"badge", "Anna", "00a4711f"}).exit_code, 0);
  // The reader value is upper-cased before hashing: the row holds the digest of "00A4711F", the
  // kind word and Anna's id.
  EXPECT_EQ(db_.Query("SELECT credential, kind, iduser FROM badges")[0],
            (std::vector<std::string>{digest(CredentialKind::kBadge, "00A4711F"), "badge",
                                      std::to_string(anna)}));
  // Bob's value differs only in case, so it maps to the same digest and is refused.
  AdminRun run = Run({"badge", "Bob", "00A4711F"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "stempeluhr-admin: this badge belongs to another account; remove it there first\n");
  EXPECT_EQ(Run({"badge", "Anna", "12"}).exit_code, 1);
  // A new badge replaces the lost one.
  ASSERT_EQ(Run({"badge", "Anna", "4712"}).exit_code, 0);
  // Only one badge row is left, so a second badge replaces the first digest instead of adding a
  // row.
  EXPECT_EQ(db_.Value("SELECT credential FROM badges"), digest(CredentialKind::kBadge, "4712"));

  run = Run({"pin", "Anna"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::smatch match;
  // The generated PIN is six digits and is printed once.
  ASSERT_TRUE(std::regex_search(run.out, match, std::regex("PIN for Anna: ([0-9]{6}) ")))
      << run.out;
  EXPECT_EQ(db_.Value("SELECT credential FROM badges WHERE kind = 'pin'"),
            digest(CredentialKind::kPin, match[1].str()));
  // No stored credential contains the PIN digits, so the plain PIN is not kept.
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM badges WHERE credential LIKE ?", {"%" + match[1].str() + "%"}),
            "0");
  ASSERT_EQ(Run({"pin", "Anna", "--remove"}).exit_code, 0);
  ASSERT_EQ(Run({"badge", "Anna", "--remove"}).exit_code, 0);
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM badges"), "0");
  EXPECT_EQ(Run({"badge", "Anna"}).exit_code, 2);

  // Without the key nothing can be given.
  run = Admin({"pin", "Anna"});
  // Without the third argument Admin uses config_, which has no terminal_key; the message names
  // that file.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("set terminal_key in " + config_), std::string::npos) << run.err;
}

}  // namespace
}  // namespace stempeluhr::testing
