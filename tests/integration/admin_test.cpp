// stempeluhr-admin run as an operator runs it, against a fresh database on
// the private MariaDB server with the operator user's rights: the output,
// the exit status, the rows afterwards and the record in `corrections`.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <utility>

#include "security/password_cipher.h"
#include "support/cgi_runner.h"
#include "support/child_process.h"
#include "support/test_database.h"
#include "integration/admin_fixture.h"

extern char** environ;

namespace stempeluhr::testing {
namespace {

// Every test below relies on three exit statuses. A run that does its work ends with 0. A usage
// error ends with 2 and adds a line pointing to --help. A command that is refused, or that cannot
// run, ends with 1 and prints one message on standard error prefixed with "stempeluhr-admin: ".
TEST_F(AdminTest, HelpAndUsage) {
  const AdminRun help = Admin({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // The help must show the date and time of --at in quotes, because they are one argument with a
  // blank inside; unquoted, the time would arrive as a separate argument.
  EXPECT_NE(help.out.find("close NAME --at \"YYYY-MM-DD HH:MM\""), std::string::npos);
  // Matches the help text's line break and the indentation of its continuation line exactly. A
  // change to the help layout breaks this check even when the wording stays the same.
  EXPECT_NE(help.out.find("STEMPELUHR_ADMIN_CONFIG, else\n"
                          "                  /etc/stempeluhr/stempeluhr-admin.conf"),
            std::string::npos);
  // An unknown command is a usage error (2), not a failure. The message repeats the command's text
  // in quotes.
  const AdminRun wrong = Admin({"delete", "anna"});
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_EQ(wrong.err,
            "stempeluhr-admin: unknown command \"delete\"\nTry \"stempeluhr-admin --help\".\n");
  // A settings file that is not there: a failure, not a usage error.
  const AdminRun no_file = Admin({"users"}, "", dir_.path() + "/missing.conf");
  // A settings file that does not exist ends with status 1, not 2. The arguments were right; the
  // run failed on what it found.
  EXPECT_EQ(no_file.exit_code, 1);
  // The message names the path exactly as it came through STEMPELUHR_CONFIG, so an operator can
  // see which file was looked for.
  EXPECT_EQ(no_file.err,
            "stempeluhr-admin: Cannot read settings file \"" + dir_.path() + "/missing.conf\"\n");
}

// The three stored states map to the listing's words: K to "clocked in since", G to "clocked out",
// Z to "not activated". An account in state Z shows "-" as its last booking, even though LastTime
// is set.
TEST_F(AdminTest, UsersAndOpenList) {
  // The "since" time comes from LastTime with the seconds dropped: "2026-03-02 07:30:00" is shown
  // as "2026-03-02 07:30".
  const auto anna = AddUser("Anna", "K", "2026-03-02 07:30:00");
  AddPeriod(anna, "2026-03-01 08:00:00", "2026-03-01 16:00:00", 480);
  AddPeriod(anna, "2026-03-02 07:30:00");
  const auto bob = AddUser("Bob", "G", "2026-03-01 18:00:00");
  AddPeriod(bob, "2026-03-01 09:00:00", "2026-03-01 18:00:00", 540);
  AddUser("Carl", "Z", "2026-03-01 10:00:00");

  // Each column is padded to its widest entry plus two blanks. The widest state, "clocked in since
  // 2026-03-02 07:30", is 33 characters, so the STATE heading is padded to 35.
  const AdminRun users = Admin({"users"});
  EXPECT_EQ(users.exit_code, 0) << users.err;
  EXPECT_EQ(users.out,
            "NAME  STATE                              LAST BOOKING      MAIL\n"
            "Anna  clocked in since 2026-03-02 07:30  2026-03-02 07:30  Anna@example.org\n"
            "Bob   clocked out                        2026-03-01 18:00  Bob@example.org\n"
            "Carl  not activated                      -                 Carl@example.org\n");

  // The open list shows only periods without an outTime. Their AGE is measured from the current
  // time, so the exact figure changes from run to run.
  const AdminRun open = Admin({"open"});
  EXPECT_EQ(open.exit_code, 0) << open.err;
  EXPECT_TRUE(open.out.starts_with("NAME  SINCE             AGE"));
  EXPECT_NE(open.out.find("Anna  2026-03-02 07:30  "), std::string::npos) << open.out;
  // Only the days unit of the age is matched, because the number of days grows with every day the
  // suite is run.
  EXPECT_NE(open.out.find(" d "), std::string::npos) << open.out;  // days old by now
  // Bob has only a closed period, so he must not appear even though he has an account.
  EXPECT_EQ(open.out.find("Bob"), std::string::npos);

  // Giving every open period an outTime equal to its inTime closes it with zero length. Anna's
  // stored state is still K afterwards, yet the list is empty. The open list therefore reads the
  // periods, not the account state.
  db_.Execute("UPDATE `zeiten` SET `outTime` = `inTime` WHERE `outTime` IS NULL");
  EXPECT_EQ(Admin({"open"}).out, "No open periods.\n");
}

// A name or address chosen to drive the operator's terminal or to fake a
// row of the listing is shown escaped; a name that looks like an option is
// given after "--".
TEST_F(AdminTest, StoredNamesAreShownEscaped) {
  // The name holds control bytes, and a newline followed by text laid out like one of Bob's rows.
  // Printed raw, it would act on the terminal or add a false line to the listing.
  const std::string forged =
      "\x1b]0;root\x07"
      "Eve\nBob   clocked out";
  // The forged name is stored as it is, in state K with an open period, so it appears in the users
  // list, the open list and a close.
  const auto eve = AddUser(forged, "K", "2026-03-02 07:30:00");
  AddPeriod(eve, "2026-03-02 07:30:00");
  // The mail address is given control bytes directly in the table, so the MAIL column's escaping
  // is tested apart from the name's.
  db_.Execute("UPDATE `user` SET `MailAdress` = 'eve@example.org\x1b[2J' WHERE `iduser` = ?",
              {eve});
  // A name that looks like the help option, in state Z, for the "--" case of activate below.
  AddUser("-h", "Z", "2026-03-01 10:00:00");

  // The column widths are measured on the escaped text. The forged name escapes to 37 characters,
  // so NAME is padded to 39 and "-h" gets 37 blanks.
  const AdminRun users = Admin({"users"});
  EXPECT_EQ(users.exit_code, 0) << users.err;
  // Each control byte appears as a backslash escape: \x1b, \x07 and \n. The forged text therefore
  // stays inside one row of the listing.
  EXPECT_EQ(users.out,
            "NAME                                   STATE                              LAST "
            "BOOKING      MAIL\n"
            "-h                                     not activated                      -    "
            "             -h@example.org\n"
            "\\x1b]0;root\\x07Eve\\nBob   clocked out  clocked in since 2026-03-02 07:30  "
            "2026-03-02 07:30  eve@example.org\\x1b[2J\n");
  const AdminRun open = Admin({"open"});
  // The match starts with a real newline, so the escaped name must begin a row of its own and
  // cannot join the row above.
  EXPECT_TRUE(open.out.find("\n\\x1b]0;root\\x07Eve\\nBob   clocked out  2026-03-02 07:30  ") !=
              std::string::npos)
      << open.out;
  // "--" ends the options, so the forged name is taken as the name. The lookup still finds the
  // account by its raw stored text.
  const AdminRun close = Admin({"close", "--at", "2026-03-02 12:00", "--", forged});
  EXPECT_EQ(close.exit_code, 0) << close.err;
  // No raw escape byte may reach standard output anywhere in the close report, not only in the
  // final line.
  EXPECT_EQ(close.out.find('\x1b'), std::string::npos) << close.out;
  EXPECT_NE(
      close.out.find("Account \\x1b]0;root\\x07Eve\\nBob   clocked out is now clocked out.\n"),
      std::string::npos)
      << close.out;

  // Given after "--", "-h" is read as an account name and not as an option.
  const AdminRun activate = Admin({"activate", "--", "-h"});
  EXPECT_EQ(activate.exit_code, 0) << activate.err;
  EXPECT_TRUE(activate.out.ends_with("Account -h is activated.\n")) << activate.out;
  // A name that matches no account is escaped in the error message as well, so standard error is
  // as safe as standard output.
  const AdminRun unknown = Admin({"activate", "--", "Nobody\x1b[2J"});
  EXPECT_EQ(unknown.exit_code, 1);
  // Status 1: the arguments were well formed, but the account does not exist.
  EXPECT_EQ(unknown.err, "stempeluhr-admin: there is no account named \"Nobody\\x1b[2J\"\n");
}

// A night shift across the change to summer time in Berlin: 22:00 to 06:00
// on the clock is 7 hours.
TEST_F(AdminTest, CloseEndsTheOpenPeriodAtTheGivenTime) {
  // The night spans the switch to summer time in Berlin. 22:00 CET is 21:00 UTC and 06:00 CEST is
  // 04:00 UTC, so the period is 7 hours, 420 minutes, not the 8 that plain clock arithmetic would
  // give.
  const auto anna = AddUser("Anna", "K", "2026-03-28 22:00:00");
  const auto period = AddPeriod(anna, "2026-03-28 22:00:00");

  // "anna" finds the account stored as "Anna", so the lookup ignores case. The process runs in
  // UTC, so the 420 minutes can only come from the firm's zone in the settings file.
  const AdminRun run = Admin({"close", "anna", "--at", "2026-03-29 06:00"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Account Anna (user " + std::to_string(anna) +
                         "), state K since 2026-03-28 22:00\n"
                         "Open period: zeiten " +
                         std::to_string(period) +
                         ", Kommen 2026-03-28 22:00\n"
                         "Closed zeiten " +
                         std::to_string(period) +
                         ": Kommen 2026-03-28 22:00, Gehen 2026-03-29 06:00, 420 minutes\n"
                         "Account Anna is now clocked out.\n");
  // ipOutTime stays NULL: a close by the operator records no client address, unlike a booking made
  // at the clock.
  EXPECT_EQ(db_.Query("SELECT `outTime`, `mins`, IFNULL(`ipOutTime`, 'NULL') FROM `zeiten`"),
            (std::vector<std::vector<std::string>>{{"2026-03-29 06:00:00", "420", "NULL"}}));
  // The account returns to state G, and LastTime becomes the closing time rather than the time of
  // the run.
  EXPECT_EQ(db_.Query("SELECT `LastIn`, `LastTime` FROM `user`"),
            (std::vector<std::vector<std::string>>{{"G", "2026-03-29 06:00:00"}}));
  // Two records in this order: the period's change first, then the account's. Each pairs its old
  // and new values as text. The last two columns only check that an OS user and a time were
  // stored.
  EXPECT_EQ(Corrections(),
            (std::vector<std::vector<std::string>>{
                {"close", "zeiten", std::to_string(period), "outTime NULL, mins 0",
                 "outTime 2026-03-29 06:00:00, mins 420", "1", "1"},
                {"close", "user", std::to_string(anna), "LastIn K, LastTime 2026-03-28 22:00:00",
                 "LastIn G, LastTime 2026-03-29 06:00:00", "1", "1"}}));
}

// Each refusal must leave the user, zeiten and corrections tables as they were.
TEST_F(AdminTest, CloseRefusalsChangeNothing) {
  const auto anna = AddUser("Anna", "K", "2026-03-28 22:00:00");
  AddPeriod(anna, "2026-03-28 22:00:00");
  AddUser("Bob", "G", "2026-03-01 18:00:00");
  // Taken after setup, so any row a refused run changed, added or removed would show in the final
  // comparison.
  const auto before = Snapshot();
  // One entry per refusal: the arguments, the expected status and the exact standard error.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  } kCases[] = {
      {{"close", "nobody", "--at", "2026-03-29 06:00"},
       1,
       "stempeluhr-admin: there is no account named \"nobody\"\n"},
      {{"close", "Bob", "--at", "2026-03-29 06:00"},
       1,
       "stempeluhr-admin: Bob has no open period (state G)\n"},
      {{"close", "Anna", "--at", "2026-03-28 21:59"},
       1,
       "stempeluhr-admin: 2026-03-28 21:59 lies before the period's start 2026-03-28 22:00\n"},
      {{"close", "Anna", "--at", "2099-01-01 08:00"},
       1,
       "stempeluhr-admin: 2099-01-01 08:00 lies in the future\n"},
      {{"close", "Anna", "--at", "2026-03-29 02:30"},
       1,
       "stempeluhr-admin: 2026-03-29 02:30 does not exist here: the clock skipped it at the "
       "change to summer time\n"},
      {{"close", "Anna", "--at", "2026-03-29"},
       2,
       "stempeluhr-admin: --at needs \"YYYY-MM-DD HH:MM\", not \"2026-03-29\"\n"
       "Try \"stempeluhr-admin --help\".\n"},
  };
  // Cases with 1 are refused on what the database or the clock holds: no account, no open period,
  // a time before the start, a future time, or 02:30 on 29 March, which the Berlin clock skips.
  // Only the malformed --at, a date without a time, is a usage error (2) with the --help hint.
  for (const auto& c : kCases) {
    const AdminRun run = Admin(c.args);
    // The command's second word and last argument together tell apart which case failed.
    EXPECT_EQ(run.exit_code, c.exit_code) << c.args[1] << " " << c.args.back();
    EXPECT_EQ(run.err, c.err);
  }
  // One comparison after all six runs shows that none of them wrote anything, including partial
  // writes.
  EXPECT_EQ(Snapshot(), before);
}

// Activation moves an account from Z to G, sets its RegisterTime, and records the change. An
// account already in state G is refused.
TEST_F(AdminTest, ActivateOnlyWhatIsNotActivated) {
  const auto carl = AddUser("Carl", "Z", "2026-03-01 10:00:00");
  AddUser("Bob", "G", "2026-03-01 18:00:00");

  const AdminRun run = Admin({"activate", "Carl"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Account Carl (user " + std::to_string(carl) +
                         "): not activated, mail Carl@example.org\nAccount Carl is activated.\n");
  // The state becomes G, the same state a clock-out leaves, so the account appears as clocked out
  // afterwards.
  EXPECT_EQ(db_.Value("SELECT `LastIn` FROM `user` WHERE `iduser` = ?", {carl}), "G");
  EXPECT_EQ(db_.Value("SELECT `RegisterTime` IS NOT NULL FROM `user` WHERE `iduser` = ?", {carl}),
            "1");
  // The record lists only LastIn, from Z to G, although RegisterTime is set as well.
  EXPECT_EQ(Corrections(),
            (std::vector<std::vector<std::string>>{
                {"activate", "user", std::to_string(carl), "LastIn Z", "LastIn G", "1", "1"}}));

  // Taken after the first activation, so the refusals that follow must change nothing from this
  // point.
  const auto before = Snapshot();
  // Carl, just activated, and Bob, who was never in state Z, are refused with the same message.
  // The tool therefore checks the current state, not whether it has activated the account before.
  for (const char* name : {"Carl", "Bob"}) {
    const AdminRun again = Admin({"activate", name});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err, "stempeluhr-admin: " + std::string(name) + " is already activated\n");
  }
  // An unknown name is refused with status 1, like every other command that names an account.
  EXPECT_EQ(Admin({"activate", "nobody"}).exit_code, 1);
  EXPECT_EQ(Snapshot(), before);
}

// Someone who left while clocked in: the open period is closed at the time
// given, under the rules of `close`, and the account deactivated in the same
// transaction; its identifiers are spent and it cannot log in until it is
// reactivated. Its periods stay and are exported, marked.
TEST_F(AdminTest, DeactivateAndReactivate) {
  // Without the rules the totals leave Soll, Ist, Differenz and Saldo empty, so the export lines
  // below end in ";;;;".
  WithoutWorkingTimeRules();
  using Rows = std::vector<std::vector<std::string>>;
  // Anna and Carl are both clocked in since 22:00 on 28 March; Bob is clocked out with one closed
  // period.
  const auto anna = AddUser("Anna", "K", "2026-03-28 22:00:00");
  const auto period = AddPeriod(anna, "2026-03-28 22:00:00");
  const auto bob = AddUser("Bob", "G", "2026-03-01 18:00:00");
  AddPeriod(bob, "2026-03-01 09:00:00", "2026-03-01 18:00:00", 540);
  const auto carl = AddUser("Carl", "K", "2026-03-28 22:00:00");
  AddPeriod(carl, "2026-03-28 22:00:00");
  // Every account starts with SessionCounter 4, so a deactivation that ends the account's visits
  // shows as 5.
  db_.Execute("UPDATE `user` SET `SessionCounter` = 4");

  // The refusals come first, and this comparison shows that none of them closed a period or
  // deactivated an account.
  const auto before = Snapshot();
  // Each refusal fails with status 1. Only the text after the "stempeluhr-admin: " prefix is
  // listed.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } kRefusals[] = {
      {{"deactivate", "Anna"},
       "Anna is clocked in since 2026-03-28 22:00; give --at \"YYYY-MM-DD HH:MM\" to close the "
       "open period first"},
      {{"deactivate", "Carl", "--at", "2026-03-28 21:59"},
       "2026-03-28 21:59 lies before the period's start 2026-03-28 22:00"},
      {{"deactivate", "Bob", "--at", "2026-03-29 06:00"}, "Bob has no open period (state G)"},
      {{"deactivate", "nobody"}, "there is no account named \"nobody\""},
      {{"reactivate", "Bob"}, "Bob is not deactivated"},
  };
  // The cases are these. A clocked-in account needs --at. An --at before the open period's start
  // is refused, as with close. --at on a clocked-out account is refused, although a plain
  // deactivate of the same account succeeds. A name that matches no account is refused.
  // Reactivating an active account is refused.
  for (const auto& c : kRefusals) {
    const AdminRun run = Admin(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[1];
    EXPECT_EQ(run.err, "stempeluhr-admin: " + c.err + "\n");
  }
  EXPECT_EQ(Snapshot(), before);

  // The output is the report of close followed by one line about the deactivation. Closing the
  // period and deactivating the account happen in one run.
  const AdminRun run = Admin({"deactivate", "anna", "--at", "2026-03-29 06:00"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Account Anna (user " + std::to_string(anna) +
                         "), state K since 2026-03-28 22:00\n"
                         "Open period: zeiten " + std::to_string(period) +
                         ", Kommen 2026-03-28 22:00\n"
                         "Closed zeiten " + std::to_string(period) +
                         ": Kommen 2026-03-28 22:00, Gehen 2026-03-29 06:00, 420 minutes\n"
                         "Account Anna is now clocked out.\n"
                         "Account Anna is deactivated: it cannot log in, and its visits have "
                         "ended.\n");
  // Same arithmetic as the close test: 22:00 CET to 06:00 CEST is 420 minutes.
  EXPECT_EQ(db_.Query("SELECT `outTime`, `mins` FROM `zeiten` WHERE `idzeiten` = ?", {period}),
            (Rows{{"2026-03-29 06:00:00", "420"}}));
  // (DeactivatedAt is the firm's now(), Berlin time, not this session's.)
  EXPECT_EQ(db_.Query("SELECT `LastIn`, `LastTime`, `SessionCounter`, `DeactivatedAt` IS NOT NULL "
                      "FROM `user` WHERE `iduser` = ?",
                      {anna}),
            (Rows{{"G", "2026-03-29 06:00:00", "5", "1"}}));
  // DeactivatedAt is read back as "YYYY-MM-DD HH:MM:SS". The first 16 characters give it to the
  // minute for messages, the first 10 give the day for the listing and the export.
  const std::string since =
      db_.Value("SELECT `DeactivatedAt` FROM `user` WHERE `iduser` = ?", {anna});
  // Three records, all under the command "deactivate". The period's close comes first, then the
  // state change, then DeactivatedAt going from NULL to the stored time.
  EXPECT_EQ(Corrections(),
            (Rows{{"deactivate", "zeiten", std::to_string(period), "outTime NULL, mins 0",
                   "outTime 2026-03-29 06:00:00, mins 420", "1", "1"},
                  {"deactivate", "user", std::to_string(anna),
                   "LastIn K, LastTime 2026-03-28 22:00:00", "LastIn G, LastTime 2026-03-29 06:00:00",
                   "1", "1"},
                  {"deactivate", "user", std::to_string(anna), "DeactivatedAt NULL",
                   "DeactivatedAt " + since, "1", "1"}}));
  // The login is refused although the password is still the right one.
  EXPECT_FALSE(LogsIn("Anna", "pw", kPasswordKey));

  // Not clocked in: no --at needed.
  const AdminRun plain = Admin({"deactivate", "Bob"});
  // Bob is clocked out, so no --at is needed and his report has no lines about a period.
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.out, "Account Bob (user " + std::to_string(bob) +
                           "), state G since 2026-03-01 18:00\n"
                           "Account Bob is deactivated: it cannot log in, and its visits have "
                           "ended.\n");
  // Deactivating twice is refused. The message gives the existing deactivation time to the minute.
  const AdminRun again = Admin({"deactivate", "Bob"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "stempeluhr-admin: Bob is already deactivated (since " +
                           since.substr(0, 16) + ")\n");

  // In the users list a deactivated account shows its state with "(deactivated YYYY-MM-DD)". Carl,
  // whose refused run changed nothing, is still clocked in.
  const std::string day = since.substr(0, 10);
  const AdminRun users = Admin({"users"});
  EXPECT_NE(users.out.find("Anna  clocked out (deactivated " + day + ")  "), std::string::npos)
      << users.out;
  EXPECT_NE(users.out.find("Carl  clocked in since 2026-03-28 22:00  "), std::string::npos)
      << users.out;
  // Turns the ISO day into the German form that the export prints. For example, "2026-05-07"
  // becomes "07.05.2026": characters 8–9 give the day, 5–6 the month, 0–3 the year.
  const std::string german_day = day.substr(8, 2) + "." + day.substr(5, 2) + "." + day.substr(0, 4);
  // A deactivated account is still exported. Its periods and total carry "(deaktiviert
  // DD.MM.YYYY)" after the name.
  const AdminRun exported = Admin({"export", "--month", "2026-03"});
  EXPECT_NE(exported.out.find("\r\nBob (deaktiviert " + german_day +
                              ");01.03.2026;09:00;18:00;540;9,00;\r\n"),
            std::string::npos)
      << exported.out;
  // This is Anna's row in the totals section: name, 420 minutes, 7,00 hours, and four empty rule
  // columns.
  EXPECT_NE(exported.out.find("\r\nAnna (deaktiviert " + german_day + ");420;7,00;;;;\r\n"),
            std::string::npos)
      << exported.out;

  // The reactivation report shows the state and LastTime that the deactivation left, and the
  // deactivation time to the minute.
  const AdminRun back = Admin({"reactivate", "Anna"});
  ASSERT_EQ(back.exit_code, 0) << back.err;
  EXPECT_EQ(back.out, "Account Anna (user " + std::to_string(anna) +
                          "), state G since 2026-03-29 06:00, deactivated " + since.substr(0, 16) +
                          "\nAccount Anna is active again.\n");
  // Reactivation only clears DeactivatedAt. The state stays G and the closed period stays as it
  // is.
  EXPECT_EQ(db_.Value("SELECT `DeactivatedAt` IS NULL FROM `user` WHERE `iduser` = ?", {anna}),
            "1");
  // The last record is the reverse of the deactivation's third: DeactivatedAt goes from the stored
  // time back to NULL.
  EXPECT_EQ(Corrections().back(),
            (std::vector<std::string>{"reactivate", "user", std::to_string(anna),
                                      "DeactivatedAt " + since, "DeactivatedAt NULL", "1", "1"}));
  // The unchanged password opens the account again once it is reactivated.
  EXPECT_TRUE(LogsIn("Anna", "pw", kPasswordKey));
}

TEST_F(AdminTest, SetPasswordStoresWhatTheLoginReads) {
  // "old secret" is stored with the cipher under kPasswordKey, as the web program stores it.
  const auto bob = AddUser("Bob", "G", "2026-03-01 18:00:00", "old secret");
  // Nonzero starting values, so each counter's increase by one shows: 41 becomes 42, 6 becomes 7.
  db_.Execute("UPDATE `user` SET `SessionCounter` = 41, `PasswordChanges` = 6");
  // Before the change the new password must fail, so the later successful login proves the change
  // took effect.
  EXPECT_FALSE(LogsIn("Bob", "neues Passwort", kPasswordKey));

  // Blanks around it are dropped, as the registration and the login drop them.
  const AdminRun run = Admin({"set-password", "Bob"}, "  neues Passwort \n");
  // The report names the account's state and mail before the confirmation, so the operator can see
  // which account was changed.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Account Bob (user " + std::to_string(bob) +
                         "): clocked out, mail Bob@example.org\nThe password of Bob is changed.\n");
  // With no password_storage setting, the new password is stored with the cipher under
  // password_key, and the trimmed text decrypts exactly.
  EXPECT_EQ(Decrypt(db_.Value("SELECT `pwd` FROM `user`"), kPasswordKey), "neues Passwort");
  // As when the owner sets one: the visits end, mailed reset links are spent.
  EXPECT_EQ(db_.Query("SELECT `SessionCounter`, `PasswordChanges` FROM `user`"),
            (std::vector<std::vector<std::string>>{{"42", "7"}}));
  // The web program, reading its own settings file, accepts the stored form.
  EXPECT_TRUE(LogsIn("Bob", "neues Passwort", kPasswordKey));
  // The password itself is never copied into the record.
  EXPECT_EQ(Corrections(),
            (std::vector<std::vector<std::string>>{{"set-password", "user", std::to_string(bob),
                                                    "(password)", "(new password)", "1", "1"}}));

  // Taken after the successful change, so each refusal below must leave the password and the
  // counters alone.
  const auto before = Snapshot();
  // Each refusal gets its own standard input. A name that matches no account is refused with a
  // valid password as input.
  const struct {
    std::string name, input, err;
  } kRefusals[] = {
      {"Bob", "", "stempeluhr-admin: no new password given on standard input\n"},
      {"Bob", "   \n", "stempeluhr-admin: the new password is empty\n"},
      {"Bob", std::string(117, 'x') + "\n",
       "stempeluhr-admin: the new password is too long (at most 116 bytes)\n"},
      {"nobody", "secret\n", "stempeluhr-admin: there is no account named \"nobody\"\n"},
  };
  // The limit is 116 bytes of password, so 117 'x' characters are refused. Input with no
  // characters, and input with only blanks and a newline, get different messages.
  for (const auto& c : kRefusals) {
    const AdminRun refused = Admin({"set-password", c.name}, c.input);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, c.err);
  }
  // No refusal touched pwd, SessionCounter, PasswordChanges or the corrections table.
  EXPECT_EQ(Snapshot(), before);
}

// The storage form follows the settings file of the run in which the password is set, not the form
// the account's password had before.
TEST_F(AdminTest, SetPasswordStoresTheConfiguredForm) {
  const auto bob = AddUser("Bob", "G", "2026-03-01 18:00:00", "old secret");
  // password_storage is added after the other settings, so only this run stores a hash.
  const std::string argon2id_config =
      dir_.Write("argon2id.conf", ReadFile(config_) + "password_storage = argon2id\n");
  // The third argument of Admin replaces the program's settings file for this run only.
  const AdminRun run = Admin({"set-password", "Bob"}, "neues Passwort\n", argon2id_config);
  // The report is the same as with the cipher. It does not say which form the password was stored
  // in.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Account Bob (user " + std::to_string(bob) +
                         "): clocked out, mail Bob@example.org\nThe password of Bob is changed.\n");
  // The new value replaces the cipher text in the same column.
  const std::string hash = db_.Value("SELECT `pwd` FROM `user`");
  // rfind with start position 0 only matches at the beginning, so this checks the prefix: the
  // algorithm, version and cost settings that come before the salt.
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << hash;
  // The login's settings file has no password_storage line, yet it accepts the hash. The login
  // therefore recognises a stored hash by its form.
  EXPECT_TRUE(LogsIn("Bob", "neues Passwort", kPasswordKey));
  // The old password no longer opens the account.
  EXPECT_FALSE(LogsIn("Bob", "old secret", kPasswordKey));

  // Back to the cipher: the next password is stored in it again.
  ASSERT_EQ(Admin({"set-password", "Bob"}, "drittes\n").exit_code, 0);
  // The next set-password run uses the default settings again and stores the cipher text under
  // kPasswordKey.
  EXPECT_EQ(Decrypt(db_.Value("SELECT `pwd` FROM `user`"), kPasswordKey), "drittes");
}

// Only passwords stored with the cipher depend on password_key. A rekey re-encrypts those and
// leaves every hash as it is.
TEST_F(AdminTest, RekeyLeavesHashedPasswordsAlone) {
  // Anna keeps a cipher password. Carl and Dora start with an empty pwd and get hashes next.
  const auto anna = AddUser("Anna", "G", "2026-03-01 18:00:00", "anna pw");
  const auto carl = AddUser("Carl", "G", "2026-03-01 18:00:00", "");
  const auto dora = AddUser("Dora", "G", "2026-03-01 18:00:00", "");
  const std::string argon2id_config =
      dir_.Write("argon2id.conf", ReadFile(config_) + "password_storage = argon2id\n");
  // Each set-password run adds one record, so the corrections table holds two before the rekey.
  ASSERT_EQ(Admin({"set-password", "Carl"}, "carl pw\n", argon2id_config).exit_code, 0);
  ASSERT_EQ(Admin({"set-password", "Dora"}, "dora pw\n", argon2id_config).exit_code, 0);
  // The hashes are copied before the rekey, so the check after it can compare them byte for byte.
  const auto hashes = db_.Query("SELECT `pwd` FROM `user` WHERE `Name` IN ('Carl', 'Dora')");

  // The new key is read from standard input, up to the newline.
  const AdminRun run = Admin({"rekey"}, "brand-new-key\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The report lists each account as re-encrypted or left alone, then gives both counts. Because
  // some passwords are hashed, its advice says that until password_key is changed only accounts
  // with a hashed password can log in. It names the path of config_.
  EXPECT_EQ(run.out, "user " + std::to_string(anna) + " Anna: re-encrypting\nuser " +
                         std::to_string(carl) + " Carl: hashed, left as it is\nuser " +
                         std::to_string(dora) + " Dora: hashed, left as it is\n" +
                         "1 stored passwords are now encrypted with the new key.\n"
                         "2 hashed passwords were left as they are (a hash needs no key).\n"
                         "Now set password_key in " +
                         config_ +
                         " to the new key: until then only accounts with a hashed password can "
                         "log in.\n");
  // The hashes are unchanged.
  EXPECT_EQ(db_.Query("SELECT `pwd` FROM `user` WHERE `Name` IN ('Carl', 'Dora')"), hashes);
  // Anna's password now decrypts under the new key and gives the same text.
  EXPECT_EQ(
      Decrypt(db_.Value("SELECT `pwd` FROM `user` WHERE `iduser` = ?", {anna}), "brand-new-key"),
      "anna pw");
  // Carl logs in with a settings file holding the new key, and his hash needs no key. Anna logs in
  // the same way because her password was re-encrypted.
  EXPECT_TRUE(LogsIn("Carl", "carl pw", "brand-new-key"));
  EXPECT_TRUE(LogsIn("Anna", "anna pw", "brand-new-key"));
  // Only the cipher row is recorded as changed.
  EXPECT_EQ(Corrections().back(),
            (std::vector<std::string>{"rekey", "user", std::to_string(anna),
                                      "(password under the old key)",
                                      "(password under the new key)", "1", "1"}));
  // Three records in all: two from set-password, and one rekey record for Anna alone.
  EXPECT_EQ(Corrections().size(), 3u);
}

// With no hashed passwords, every stored cipher password moves to the new key. An empty pwd is
// left empty and not counted.
TEST_F(AdminTest, RekeyMovesEveryPasswordToTheNewKey) {
  const auto anna = AddUser("Anna", "G", "2026-03-01 18:00:00", "anna pw");
  const auto bob = AddUser("Bob", "K", "2026-03-01 18:00:00", "bob pw");
  // "Empty" has an empty pwd: there is nothing to encrypt, and it is not one of the 2 counted.
  AddUser("Empty", "Z", "2026-03-01 18:00:00", "");

  const AdminRun run = Admin({"rekey"}, "brand-new-key\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // With no hashes the advice says that nobody can log in until password_key is changed.
  EXPECT_NE(run.out.find("2 stored passwords are now encrypted with the new key.\n"
                         "Now set password_key in " +
                         config_ + " to the new key: until then nobody can log in.\n"),
            std::string::npos)
      << run.out;
  // Index 2 is the third account by iduser, "Empty"; its pwd is still the empty string.
  EXPECT_EQ(db_.Query("SELECT `Name`, `pwd` = '' FROM `user` ORDER BY `iduser`")[2],
            (std::vector<std::string>{"Empty", "1"}));
  // The re-encrypted cipher text gives back Anna's original password under the new key.
  EXPECT_EQ(
      Decrypt(db_.Value("SELECT `pwd` FROM `user` WHERE `iduser` = ?", {anna}), "brand-new-key"),
      "anna pw");
  // The same passwords: nobody's visit ends.
  EXPECT_EQ(db_.Value("SELECT SUM(`SessionCounter`) + SUM(`PasswordChanges`) FROM `user`"), "0");
  // Bob's password works with the new key and fails with the old one, so his row was re-encrypted
  // as well.
  EXPECT_TRUE(LogsIn("Bob", "bob pw", "brand-new-key"));
  EXPECT_FALSE(LogsIn("Bob", "bob pw", kPasswordKey));
  // One record per re-encrypted account, in iduser order: Anna first, then Bob.
  EXPECT_EQ(Corrections().size(), 2u);
  EXPECT_EQ(Corrections()[1], (std::vector<std::string>{"rekey", "user", std::to_string(bob),
                                                        "(password under the old key)",
                                                        "(password under the new key)", "1", "1"}));

  // The advice names the file the web program reads too, not the operator's
  // own: following it lets people in again, and the tool keeps working.
  EXPECT_EQ(run.out.find(admin_config_), std::string::npos) << run.out;
  // Does what the advice says. The file starts with the password_key line, so the first occurrence
  // of the old key is the one replaced.
  std::string text = ReadFile(config_);
  text.replace(text.find(kPasswordKey), std::string_view(kPasswordKey).size(), "brand-new-key");
  // The file is written under the same name, so config_, which both the web program and the tool
  // read, now holds the new key.
  dir_.Write("stempeluhr.conf", text);
  // The web program, reading the changed file, lets Anna in again.
  EXPECT_TRUE(LogsInWith(config_, "Anna", "anna pw"));
  // The tool still runs with the changed file.
  EXPECT_EQ(Admin({"users"}).exit_code, 0);
}

// The operator's file holds its database password: open to the web
// server's group, it is refused before any login, naming the file.
TEST_F(AdminTest, OperatorFileOpenToOthersIsRefused) {
  ::chmod(admin_config_.c_str(), 0640);
  // Mode 0640 lets the group read the operator's file. The run stops before any database access,
  // so nothing is written to standard output.
  const AdminRun run = Admin({"users"});
  EXPECT_EQ(run.exit_code, 1);
  // The message gives the mode as four octal digits and the exact chmod command, with the file's
  // path quoted.
  EXPECT_EQ(run.err, "stempeluhr-admin: Settings file \"" + admin_config_ +
                         "\" is open to group or others (mode 0640); it holds the operator's "
                         "database password, so only its owner may read it: chmod 600 \"" +
                         admin_config_ + "\"\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(AdminTest, RekeyRefusalsChangeNothing) {
  // One account with a cipher password, so a refused rekey would show as a changed pwd.
  AddUser("Anna", "G", "2026-03-01 18:00:00", "anna pw");
  // All the refusals that follow are compared against this one snapshot.
  const auto before = Snapshot();
  const struct {
    std::string input, err;
  } kCases[] = {
      {"", "stempeluhr-admin: no new key given on standard input\n"},
      {std::string(kPasswordKey) + "\n",
       "stempeluhr-admin: the new key is the current password_key\n"},
      {std::string(57, 'k') + "\n",
       "stempeluhr-admin: the new key is longer than 56 bytes; only that many would count\n"},
  };
  // The three refusals are: input with no characters; the current key repeated; and a key of 57
  // bytes, refused because only 56 would count.
  for (const auto& c : kCases) {
    const AdminRun run = Admin({"rekey"}, c.input);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, c.err);
  }
  // None of the three refusals changed a row.
  EXPECT_EQ(Snapshot(), before);

  // One stored password the current key cannot read: none is changed.
  AddUser("Damaged", "G", "2026-03-01 18:00:00", "");
  // A pwd value that cannot be decrypted with the current key, stored directly.
  db_.Execute("UPDATE `user` SET `pwd` = '00' WHERE `Name` = 'Damaged'");
  const auto with_damage = Snapshot();
  // A valid new key, refused because one stored password cannot be read.
  const AdminRun run = Admin({"rekey"}, "brand-new-key\n");
  EXPECT_EQ(run.exit_code, 1);
  // The message must say that nothing was changed. The checks below confirm it.
  EXPECT_NE(run.err.find("cannot be read with the current password_key; nothing was changed"),
            std::string::npos)
      << run.err;
  // Anna's readable password was not re-encrypted either: the rekey changes all passwords or none.
  EXPECT_EQ(Snapshot(), with_damage);
}

// The web program counts an account's attempts under its number and an
// address's under the address, failed logins and reset requests apart;
// unlock removes both kinds of the one it names and nothing else.
TEST_F(AdminTest, UnlockRemovesTheCountedAttemptsOfAnAccountOrAnAddress) {
  // Two accounts, so unlocking one can be seen to leave the other's attempts alone.
  const auto anna = AddUser("Anna", "G", "2026-03-01 18:00:00");
  const auto bob = AddUser("Bob", "G", "2026-03-01 18:00:00");
  const std::string anna_number = std::to_string(anna);
  const std::string bob_number = std::to_string(bob);
  // Kind, subject and the attempts counted.
  const std::vector<std::vector<std::string>> rows = {
      {"login-account", anna_number, "2"},
      {"reset-account", anna_number, "1"},
      {"login-account", bob_number, "1"},
      {"login-address", "192.0.2.7", "2"},
      {"reset-address", "192.0.2.7", "1"},
      {"login-address", "192.0.2.70", "1"},
      // Kinds keep accounts and addresses apart where their texts agree.
      {"login-address", anna_number, "1"},
  };
  // Each table row becomes one throttle_attempts row, with the count as a number.
  for (const auto& row : rows) {
    db_.Execute(
        "INSERT INTO `throttle_attempts` (`kind`, `subject`, `attempts`, `lastAttempt`) "
        "VALUES (?, ?, ?, now())",
        {row[0], row[1], std::stoll(row[2])});
  }
  // Reads what is left in a fixed order, kind first and then subject, so it can be compared with a
  // sorted list.
  const auto left = [&] {
    return db_.Query(
        "SELECT `kind`, `subject`, `attempts` FROM `throttle_attempts` ORDER BY `kind`, `subject`");
  };
  // Sorts the expected rows field by field. For these ASCII values this gives the same order as
  // the query.
  const auto sorted = [](std::vector<std::vector<std::string>> some) {
    std::sort(some.begin(), some.end());
    return some;
  };

  // Unlocking "anna" removes the login-account (2) and reset-account (1) rows whose subject is her
  // number: 3 attempts. The login-address row with the same text stays.
  const AdminRun account = Admin({"unlock", "anna"});
  ASSERT_EQ(account.exit_code, 0) << account.err;
  EXPECT_EQ(account.out, "Account Anna (user " + anna_number +
                             "): removed 3 attempts (failed logins and password reset "
                             "requests).\n");
  // Leaves the rows from the third on, which relies on Anna's two rows coming first in the table.
  EXPECT_EQ(left(), sorted({rows.begin() + 2, rows.end()}));

  const AdminRun address = Admin({"unlock", "--address", "192.0.2.7"});
  ASSERT_EQ(address.exit_code, 0) << address.err;
  EXPECT_EQ(address.out,
            "Client address 192.0.2.7: removed 3 attempts (failed logins and password reset "
            "requests).\n");
  // What remains: Bob's account row, the other address, and the address row whose text equals
  // Anna's number.
  EXPECT_EQ(left(), sorted({{"login-account", bob_number, "1"},
                            {"login-address", "192.0.2.70", "1"},
                            {"login-address", anna_number, "1"}}));
  // The record for an account carries its number as rowId. The record for an address has rowId 0
  // and names the address in oldValue. Removed rows have newValue NULL.
  EXPECT_EQ(
      Corrections(),
      (std::vector<std::vector<std::string>>{
          {"unlock", "throttle_attempts", anna_number, "3 attempts", "NULL", "1", "1"},
          {"unlock", "throttle_attempts", "0", "3 attempts of 192.0.2.7", "NULL", "1", "1"}}));

  // Nothing left to remove: said, and nothing recorded.
  const auto before = Snapshot();
  // Nothing left to remove is not an error: exit 0, a message saying so, and no record.
  const AdminRun again = Admin({"unlock", "Anna"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "Account Anna (user " + anna_number +
                           ") has no counted sign-in attempts; nothing to remove.\n");
  // An address that was never counted gets the same kind of message.
  EXPECT_EQ(Admin({"unlock", "--address", "198.51.100.1"}).out,
            "Client address 198.51.100.1 has no counted sign-in attempts; nothing to remove.\n");
  // An unknown account is still refused with status 1, even though an empty unlock succeeds.
  const AdminRun nobody = Admin({"unlock", "nobody"});
  EXPECT_EQ(nobody.exit_code, 1);
  EXPECT_EQ(nobody.err, "stempeluhr-admin: there is no account named \"nobody\"\n");
  // Neither the empty unlocks nor the refusal added a record.
  EXPECT_EQ(Snapshot(), before);
  // The three rows that the two successful unlocks left are still there.
  EXPECT_EQ(left().size(), 3u);
}

// October 2026 in Berlin, computed by hand: summer time ends on 25 October
// (03:00 CEST becomes 02:00 CET), so Anna's night from 22:00 to 06:00 is
// 9 hours (20:00 to 05:00 UTC); a period belongs to the day it began, so her
// night into 1 November counts for October, and Bob's from 30 September
// does not. Bob's two short periods of 3 min 44 s each: the running sum is
// rounded, 224 s -> 4 min, 448 s -> 7 min, so the lines show 4 and 3
// minutes; in hundredths of an hour 4 min -> 7, 7 min -> 12, so 0,07 and
// 0,05. Each column of a person adds up to the person's total.
TEST_F(AdminTest, ExportOfAMonthCheckedByHand) {
  // Without the rules the totals end in four empty columns, so the expected text can be written by
  // hand.
  WithoutWorkingTimeRules();
  // Anna's periods total 510 + 540 + 240 = 1290 minutes, which is 21,50 hours. The one on 2
  // November belongs to November and is left out.
  const auto anna = AddUser("Anna", "G", "2026-11-01 02:00:00");
  AddPeriod(anna, "2026-10-01 08:00:00", "2026-10-01 16:30:00", 510);
  AddPeriod(anna, "2026-10-24 22:00:00", "2026-10-25 06:00:00", 540);
  AddPeriod(anna, "2026-10-31 22:00:00", "2026-11-01 02:00:00", 240);
  AddPeriod(anna, "2026-11-02 08:00:00", "2026-11-02 09:00:00", 60);
  const auto bob = AddUser("Bob", "K", "2026-10-30 08:00:00");
  // This period began in September, so it is left out although it ended on 1 October.
  AddPeriod(bob, "2026-09-30 23:00:00", "2026-10-01 01:00:00", 120);
  // Bob's two short periods are stored in the reverse of their order. The stored mins of 3 are not
  // what is exported: the export shows 4 and 3, worked out from the times.
  AddPeriod(bob, "2026-10-02 10:00:00", "2026-10-02 10:03:44", 3);
  AddPeriod(bob, "2026-10-02 09:00:00", "2026-10-02 09:03:44", 3);
  AddPeriod(bob, "2026-10-30 08:00:00");        // still open: left out, with a warning
  AddUser("Carl", "Z", "2026-10-01 10:00:00");  // never activated: not staff
  AddUser("Dora", "G", "2026-09-01 10:00:00");  // no period this month
  // Taken before the exports, so they can be shown to change nothing.
  const auto before = Snapshot();

  // The periods section starts with a UTF-8 byte order mark. Rows end in CRLF, fields are split by
  // semicolons, and hours use a decimal comma. When a period crosses midnight, Gehen carries its
  // date as well.
  const std::string periods =
      "\xEF\xBB\xBF"
      "Name;Datum;Kommen;Gehen;Minuten;Stunden;Status\r\n"
      "Anna;01.10.2026;08:00;16:30;510;8,50;\r\n"
      "Anna;24.10.2026;22:00;25.10.2026 06:00;540;9,00;\r\n"
      "Anna;31.10.2026;22:00;01.11.2026 02:00;240;4,00;\r\n"
      "Bob;02.10.2026;09:00;09:03;4;0,07;\r\n"
      "Bob;02.10.2026;10:00;10:03;3;0,05;\r\n";
  // Each person with a closed period this month is listed, plus Dora with 0. Carl, never activated
  // and without periods, is not. Bob's 7 minutes are 0,12 hours.
  const std::string totals =
      "Name;Minuten;Stunden;Soll;Ist;Differenz;Saldo\r\n"
      "Anna;1290;21,50;;;;\r\n"
      "Bob;7;0,12;;;;\r\n"
      "Dora;0;0,00;;;;\r\n";
  // Bob's open period is reported on standard error, not in the CSV, so the exported file stays
  // clean.
  const std::string warning =
      "warning: Bob: the period begun 2026-10-30 08:00 is still open and not exported; close it "
      "(stempeluhr-admin close) and export again\n";

  // Without --out, both sections go to standard output.
  const AdminRun to_stdout = Admin({"export", "--month", "2026-10"});
  ASSERT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  // Standard output: one byte order mark, the two sections an empty line apart.
  EXPECT_EQ(to_stdout.out, periods + "\r\n" + totals);
  EXPECT_EQ(to_stdout.err, warning);

  // The totals file's name comes from --out with "-totals" put before ".csv": oktober.csv gives
  // oktober-totals.csv.
  const std::string file = dir_.path() + "/oktober.csv";
  const AdminRun to_file = Admin({"export", "--month", "2026-10", "--out", file});
  ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
  // The report counts 5 periods and 3 people: Anna, Bob and Dora.
  EXPECT_EQ(to_file.out, "Wrote " + file + " (5 periods of 2026-10) and " + dir_.path() +
                             "/oktober-totals.csv (3 people).\n");
  // When written to files, each file begins with its own byte order mark, and there is no
  // separating empty line.
  EXPECT_EQ(ReadFile(file), periods);
  EXPECT_EQ(ReadFile(dir_.path() + "/oktober-totals.csv"), "\xEF\xBB\xBF" + totals);
  EXPECT_EQ(Snapshot(), before);  // an export changes nothing

  // The directory does not exist.
  const AdminRun unwritable =
      Admin({"export", "--month", "2026-10", "--out", "/nonexistent/x.csv"});
  EXPECT_EQ(unwritable.exit_code, 1);
  // The message adds the system's error text to the quoted path, with status 1.
  EXPECT_EQ(unwritable.err,
            "stempeluhr-admin: cannot write \"/nonexistent/x.csv\": No such file or directory\n");
}

// The export reads the staff and the month's periods apart and merges them
// in name order: the accounts here are numbered in another order than their
// names sort (an umlaut sorts as its letter), and the people without an
// exported period stand first, between and last (no period, only an open
// one, never activated). A never activated account with periods counts; a
// deactivated one is marked but sorted by its name.
TEST_F(AdminTest, ExportMergesEveryonesPeriodsInNameOrder) {
  // Here too the totals end in four empty columns.
  WithoutWorkingTimeRules();
  // Zoe is added first but sorts last. Her periods are added out of date order and exported by
  // date.
  const auto zoe = AddUser("Zoe", "G", "2026-10-06 09:00:00");
  AddPeriod(zoe, "2026-10-06 08:00:00", "2026-10-06 09:00:00", 60);
  AddPeriod(zoe, "2026-10-05 08:00:00", "2026-10-05 12:00:00", 240);
  // Ada has no period and stands first in the totals with 0.
  AddUser("Ada", "G", "2026-09-01 10:00:00");
  // "Älvira" sorts as if it began with A, ahead of Carla. Her November period is left out.
  const auto aelvira = AddUser("Älvira", "G", "2026-10-07 15:00:00");
  AddPeriod(aelvira, "2026-10-07 07:00:00", "2026-10-07 15:00:00", 480);
  AddPeriod(aelvira, "2026-11-02 07:00:00", "2026-11-02 08:00:00", 60);
  // Carla is in state Z but has a period this month, so she is exported and counted.
  const auto carla = AddUser("Carla", "Z", "2026-10-08 11:00:00");
  AddPeriod(carla, "2026-10-08 10:00:00", "2026-10-08 11:00:00", 60);
  const auto dora = AddUser("Dora", "G", "2026-10-01 10:00:00");
  // Dora's September period is left out. Only 1 October counts, 120 minutes.
  AddPeriod(dora, "2026-09-30 08:00:00", "2026-09-30 10:00:00", 120);
  AddPeriod(dora, "2026-10-01 08:00:00", "2026-10-01 10:00:00", 120);
  // A fixed DeactivatedAt, so the mark reads "(deaktiviert 20.10.2026)". Dora still sorts under D.
  db_.Execute("UPDATE `user` SET `DeactivatedAt` = '2026-10-20 12:00:00' WHERE `iduser` = ?",
              {dora});
  // Mia has only an open period: a 0 in the totals, no period row, and a warning.
  AddPeriod(AddUser("Mia", "K", "2026-10-09 08:00:00"), "2026-10-09 08:00:00");
  // Ulf is in state Z with no periods, so he is left out entirely.
  AddUser("Ulf", "Z", "2026-10-01 10:00:00");
  // Zacharias has no period and sorts between Mia and Zoe, so an account with nothing this month
  // also stands between the others.
  AddUser("Zacharias", "G", "2026-09-01 10:00:00");

  const AdminRun exported = Admin({"export", "--month", "2026-10"});
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  EXPECT_EQ(exported.out,
            "\xEF\xBB\xBF"
            "Name;Datum;Kommen;Gehen;Minuten;Stunden;Status\r\n"
            "Älvira;07.10.2026;07:00;15:00;480;8,00;\r\n"
            "Carla;08.10.2026;10:00;11:00;60;1,00;\r\n"
            "Dora (deaktiviert 20.10.2026);01.10.2026;08:00;10:00;120;2,00;\r\n"
            "Zoe;05.10.2026;08:00;12:00;240;4,00;\r\n"
            "Zoe;06.10.2026;08:00;09:00;60;1,00;\r\n"
            "\r\n"
            "Name;Minuten;Stunden;Soll;Ist;Differenz;Saldo\r\n"
            "Ada;0;0,00;;;;\r\n"
            "Älvira;480;8,00;;;;\r\n"
            "Carla;60;1,00;;;;\r\n"
            "Dora (deaktiviert 20.10.2026);120;2,00;;;;\r\n"
            "Mia;0;0,00;;;;\r\n"
            "Zacharias;0;0,00;;;;\r\n"
            "Zoe;300;5,00;;;;\r\n");
  EXPECT_EQ(exported.err,
            "warning: Mia: the period begun 2026-10-09 08:00 is still open and not exported; "
            "close it (stempeluhr-admin close) and export again\n");
}

// lstat describes a link itself rather than its target. The mask keeps the permission bits and
// drops the file type, so 0600 compares directly. If the path is missing, the zeroed stat gives 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Pay data: the files are the operator's alone, an existing one is kept
// unless --force is given, and a link someone put in place is never
// followed.
TEST_F(AdminTest, ExportFilesArePrivateAndReplacedOnlyWhenForced) {
  // Without the rules the exported rows are fixed, so the period text can be checked exactly.
  WithoutWorkingTimeRules();
  AddPeriod(AddUser("Anna", "G", "2026-10-01 16:30:00"), "2026-10-01 08:00:00",
            "2026-10-01 16:30:00", 510);
  const std::string file = dir_.path() + "/oktober.csv";
  const std::string totals = dir_.path() + "/oktober-totals.csv";
  const std::vector<std::string> args = {"export", "--month", "2026-10", "--out", file};
  // The same arguments plus --force, for the replacement cases.
  auto forced = args;
  forced.push_back("--force");

  // The first export creates both files, each with mode 0600.
  ASSERT_EQ(Admin(args).exit_code, 0);
  const std::string periods = ReadFile(file);
  EXPECT_NE(periods.find("Anna;01.10.2026;08:00;16:30;510;8,50;\r\n"), std::string::npos);
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(totals), 0600u);

  const std::string refused_message =
      "stempeluhr-admin: \"" + file + "\" exists already; give --force to replace it\n";
  // An existing file with other content and mode 0644. A refused run must leave both the content
  // and the mode as they are.
  std::ofstream(file, std::ios::trunc) << "old";
  chmod(file.c_str(), 0644);
  // Refused with status 1 and nothing on standard output, before either file is written.
  const AdminRun refused = Admin(args);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, refused_message);
  EXPECT_EQ(ReadFile(file), "old");

  // Only the totals are there: refused all the same, and the periods' file
  // it had already created is gone again.
  unlink(file.c_str());
  // The periods file is missing and only the totals file exists. The run refuses because of the
  // totals file.
  const AdminRun half = Admin(args);
  EXPECT_EQ(half.exit_code, 1);
  EXPECT_EQ(half.err,
            "stempeluhr-admin: \"" + totals + "\" exists already; give --force to replace it\n");
  // The periods file created in this run was removed again, so a refused run leaves no half
  // export.
  EXPECT_NE(access(file.c_str(), F_OK), 0);

  std::ofstream(file, std::ios::trunc) << "old";
  chmod(file.c_str(), 0644);
  // With --force the old 0644 file is replaced by the export, and the result has mode 0600.
  const AdminRun replaced = Admin(forced);
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(ReadFile(file), periods);
  EXPECT_EQ(ModeOf(file), 0600u);

  // A link, to a file or to nowhere yet: refused with and without --force.
  const std::string elsewhere = dir_.Write("elsewhere.csv", "not the export's");
  // A path that does not exist, so the dangling-link case can show that no file is created at the
  // target.
  const std::string missing = dir_.path() + "/missing.csv";
  // One link to an existing file and one link that points nowhere yet.
  for (const std::string& target : {elsewhere, missing}) {
    unlink(file.c_str());
    // The link is placed where the periods file would go.
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    // --force does not allow writing through a link; both runs are refused with the same message.
    for (const auto& run_args : {args, forced}) {
      const AdminRun link = Admin(run_args);
      EXPECT_EQ(link.exit_code, 1);
      EXPECT_EQ(link.err,
                "stempeluhr-admin: \"" + file +
                    "\" is a symbolic link; the export is never written through a link\n");
    }
  }
  // The linked file's content is unchanged.
  EXPECT_EQ(ReadFile(elsewhere), "not the export's");
  // The dangling link did not lead to a file being created.
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
}

// A cell of LibreOffice's CSV output and whether it was quoted: with "quote
// all text cells" a quoted cell is text, a bare one a number.
struct CalcCell {
  // The cell's text with any surrounding quotes removed and doubled quotes made single.
  std::string value;
  // True when the cell was quoted anywhere in the text.
  bool text = false;
};

// Splits the converted CSV at semicolons and newlines, skips carriage returns, and reads quoted
// cells. For example, "2;x\n" gives one row, "2" and "x". The row that the final newline opens
// stays empty and is dropped.
std::vector<std::vector<CalcCell>> CalcRows(const std::string& csv) {
  std::vector<std::vector<CalcCell>> rows(1);
  CalcCell cell;
  bool quoted = false, begun = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      // Inside quotes, a doubled quote stands for one quote character and is consumed as a pair.
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        cell.value += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell.value += c;
      }
    } else if (c == '"') {
      // An opening quote marks the cell as text and as begun, even if it turns out to be empty.
      quoted = cell.text = begun = true;
    } else if (c == ';' || c == '\n') {
      // std::exchange stores the finished cell and resets it in one step, so the next cell starts
      // empty and not marked as text.
      rows.back().push_back(std::exchange(cell, {}));
      begun = false;
      // A newline also opens the next row, which may stay empty if the text ends there.
      if (c == '\n') rows.emplace_back();
    } else if (c != '\r') {
      cell.value += c;
      begun = true;
    }
  }
  // A last cell without a final newline is still stored. Rows that ended with a newline add
  // nothing here.
  if (begun || !rows.back().empty()) rows.back().push_back(cell);
  // Drops the empty row left after a final newline, so the count is the number of lines.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Reads a German number: "8,50" becomes "8.50", then 8.5. Text that is not a number makes
// std::stod throw.
double CalcNumber(const CalcCell& cell) {
  std::string text = cell.value;
  std::replace(text.begin(), text.end(), ',', '.');
  // std::stod reads the leading number, so the whole cell must be numeric for the sums below to
  // hold.
  return std::stod(text);
}

// Names chosen to run as formulas in a spreadsheet: opened in LibreOffice
// Calc (headless, as a German user opens a CSV file), the export shows them
// as text and its numbers as numbers that add up.
TEST_F(AdminTest, ExportOpensInLibreOfficeWithNamesAsText) {
  // Without the rules each totals row has exactly the seven cells that are counted below.
  WithoutWorkingTimeRules();
  // This test needs LibreOffice. Without it the test is skipped, not failed.
  if (access("/usr/bin/soffice", X_OK) != 0) {
    GTEST_SKIP() << "LibreOffice Calc is not installed (scripts/install-deps.sh installs it)";
  }
  // A name that a spreadsheet would run as a formula if it were left bare.
  const std::string hyperlink = "=HYPERLINK(\"http://x\",\"y\")";
  AddPeriod(AddUser(hyperlink, "G", "2026-10-01 16:30:00"), "2026-10-01 08:00:00",
            "2026-10-01 16:30:00", 510);
  // The period's id is kept so that edit-period can change its end to 09:30, which makes 90
  // minutes.
  const auto plus = AddPeriod(AddUser("+1", "G", "2026-10-01 09:00:00"), "2026-10-01 08:00:00",
                              "2026-10-01 09:00:00", 60);
  // Two periods of 20 and 10 minutes are exported as 0,33 and 0,17 hours. That adds up to the
  // total of 30 minutes, 0,50 hours.
  const auto minus = AddUser("-2", "G", "2026-10-01 09:10:00");
  AddPeriod(minus, "2026-10-01 08:00:00", "2026-10-01 08:20:00", 20);
  AddPeriod(minus, "2026-10-01 09:00:00", "2026-10-01 09:10:00", 10);
  AddPeriod(AddUser("@SUM(A1)", "G", "2026-10-01 12:15:00"), "2026-10-01 10:00:00",
            "2026-10-01 12:15:00", 135);
  // A period the office corrected, and a person who left.
  ASSERT_EQ(Admin({"edit-period", std::to_string(plus), "--out", "2026-10-01 09:30"}).exit_code, 0);
  // Dora is clocked out, so deactivate needs no --at. The result gives the export's mark for her
  // name.
  AddPeriod(AddUser("Dora", "G", "2026-10-02 12:00:00"), "2026-10-02 08:00:00",
            "2026-10-02 12:00:00", 240);
  ASSERT_EQ(Admin({"deactivate", "Dora"}).exit_code, 0);
  // The mark reads the date from the database in the same DD.MM.YYYY form that the export prints.
  const std::string dora =
      "Dora (deaktiviert " +
      db_.Value("SELECT DATE_FORMAT(`DeactivatedAt`, '%d.%m.%Y') FROM `user` WHERE `Name` = 'Dora'") +
      ")";

  const std::string file = dir_.path() + "/oktober.csv";
  // Written to files, because LibreOffice converts files.
  const AdminRun run = Admin({"export", "--month", "2026-10", "--out", file});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string periods = ReadFile(file);
  const std::string totals = ReadFile(dir_.path() + "/oktober-totals.csv");
  // Names that begin with "=", "+" or "@" get a leading apostrophe. The hyperlink name is also
  // quoted, with its inner quotes doubled. "-2" stays bare. The edited period carries "korrigiert"
  // as its status.
  for (const char* row :
       {"\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\";01.10.2026;08:00;16:30;510;8,50;\r\n",
        "'+1;01.10.2026;08:00;09:30;90;1,50;korrigiert\r\n", "-2;01.10.2026;08:00;08:20;20;0,33;\r\n",
        "-2;01.10.2026;09:00;09:10;10;0,17;\r\n", "'@SUM(A1);01.10.2026;10:00;12:15;135;2,25;\r\n"}) {
    EXPECT_NE(periods.find(row), std::string::npos) << row << periods;
  }
  // The totals rows follow the same rules for names as the period rows.
  for (const char* row : {"\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\";510;8,50;;;;\r\n",
                          "'+1;90;1,50;;;;\r\n", "-2;30;0,50;;;;\r\n", "'@SUM(A1);135;2,25;;;;\r\n"}) {
    EXPECT_NE(totals.find(row), std::string::npos) << row << totals;
  }

  // Shows that the conversion runs what a spreadsheet would run: a bare
  // formula comes back as its result.
  const std::string formula = dir_.Write("formula.csv", "=1+1;x\r\n");
  // The converted copies are written to a separate directory, under the same file names.
  const std::string calc_dir = dir_.path() + "/calc";
  // The separate profile and HOME keep LibreOffice's settings inside the temporary directory. All
  // three files are converted in one call.
  const ProgramRun convert =
      RunProgram({"/usr/bin/soffice", "-env:UserInstallation=file://" + dir_.path() + "/profile",
                  "--headless", "--norestore",
                  // ";", '"', UTF-8, from line 1, German numbers, quoted fields not
                  // forced to text, special numbers detected: the import dialog's
                  // defaults for a German user.
                  "--infilter=CSV:59,34,76,1,,1031,false,true",
                  // The same back, every text cell quoted, values as shown.
                  "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1,,1031,true,true,true",
                  "--outdir", calc_dir, file, dir_.path() + "/oktober-totals.csv", formula},
                 {{"HOME", dir_.path()}});
  // On failure, LibreOffice's output is shown so the cause can be seen.
  ASSERT_EQ(convert.exit_code, 0) << convert.output;
  // The control file comes back as one row.
  const auto formula_rows = CalcRows(ReadFile(calc_dir + "/formula.csv"));
  ASSERT_EQ(formula_rows.size(), 1u) << convert.output;
  // The bare "=1+1" came back as its result, 2, unquoted. This shows the import runs formulas,
  // which is what gives the name checks below their meaning.
  EXPECT_EQ(formula_rows[0][0].value, "2");
  EXPECT_FALSE(formula_rows[0][0].text);

  // Each name comes back as the text it was (Calc may go on showing the
  // "'" in front), only "-2" as the number it looks like: none ran as a
  // formula. The numbers are numbers, and each person's periods add up to
  // the person's total.
  const std::set<std::string> names = {hyperlink, "+1", "-2", "@SUM(A1)", dora};
  // Removes one leading apostrophe and requires the name to be one of those added. Every name must
  // come back as text, except "-2".
  const auto name_of = [&](const CalcCell& cell) {
    const std::string name = cell.value.starts_with('\'') ? cell.value.substr(1) : cell.value;
    EXPECT_TRUE(names.contains(name)) << cell.value;
    EXPECT_EQ(cell.text, name != "-2") << cell.value;
    return name;
  };
  using Sums = std::map<std::string, std::pair<double, double>>;  // minutes, hours by name
  // The period rows' minutes and hours, summed per name.
  Sums period_sums;
  const auto period_rows = CalcRows(ReadFile(calc_dir + "/oktober.csv"));
  // Six period rows: one each for the hyperlink name, "+1", "@SUM(A1)" and Dora, and two for "-2".
  ASSERT_EQ(period_rows.size(), 7u) << convert.output;  // heading and six periods
  for (std::size_t i = 1; i < period_rows.size(); ++i) {
    const auto& row = period_rows[i];
    // Each row has all seven columns, including the empty status column.
    ASSERT_EQ(row.size(), 7u);
    // Minutes and hours must come back as numbers, not text.
    EXPECT_FALSE(row[4].text || row[5].text);
    // The corrected period says so, as text.
    EXPECT_EQ(row[6].value, row[0].value.ends_with("+1") ? "korrigiert" : "") << row[0].value;
    // Keyed by the name after the apostrophe is removed, so the period sums and the totals can be
    // compared.
    auto& sums = period_sums[name_of(row[0])];
    sums.first += CalcNumber(row[4]);
    sums.second += CalcNumber(row[5]);
  }
  Sums totals_read;
  const auto total_rows = CalcRows(ReadFile(calc_dir + "/oktober-totals.csv"));
  // Five people: the four names plus Dora. No account without a period was added.
  ASSERT_EQ(total_rows.size(), 6u) << convert.output;  // heading and five people
  for (std::size_t i = 1; i < total_rows.size(); ++i) {
    const auto& row = total_rows[i];
    // Each totals row has all seven columns.
    ASSERT_EQ(row.size(), 7u);
    // A person's total minutes and hours come back as numbers too.
    EXPECT_FALSE(row[1].text || row[2].text);
    // Each name appears only once in the totals, so assignment is enough.
    totals_read[name_of(row[0])] = {CalcNumber(row[1]), CalcNumber(row[2])};
  }
  // Dora's 240 minutes come from her period of 08:00 to 12:00.
  const Sums expected = {
      {hyperlink, {510, 8.5}}, {"+1", {90, 1.5}}, {"-2", {30, 0.5}}, {"@SUM(A1)", {135, 2.25}},
      {dora, {240, 4}}};
  // The totals are compared exactly, because each one is a single parsed value.
  EXPECT_EQ(totals_read, expected);
  // Every name in the totals also has period rows, and no other names appear.
  ASSERT_EQ(period_sums.size(), expected.size());
  for (const auto& [name, sums] : expected) {
    // Minutes are whole numbers and add up exactly.
    EXPECT_EQ(period_sums[name].first, sums.first) << name;
    // The hours are sums of rounded values, such as 0,33 plus 0,17, so they are compared within a
    // tolerance.
    EXPECT_NEAR(period_sums[name].second, sums.second, 1e-9) << name;
  }
}


// The new account is activated, holds a password nobody knows (neither an
// empty one nor the operator's guess opens it), and its owner is mailed a
// reset link: job and correction come in the same transaction.
TEST_F(AdminTest, AddCreatesAnActivatedAccountWithAResetMail) {
  // The blanks around the name are removed, so the account is stored and looked up as "Jana Kühn".
  const AdminRun run = Admin({"add", "  Jana Kühn ", "--mail", "jana@anywhere.example"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The new account's number is read back, because the report and the records contain it.
  const std::string id = db_.Value("SELECT `iduser` FROM `user` WHERE `Name` = 'Jana Kühn'");
  EXPECT_EQ(run.out, "Account Jana Kühn (user " + id +
                         ") created; a mail with a link to set the password is queued for "
                         "jana@anywhere.example (valid 60 minutes once sent).\n");
  // The account starts in state G with TotalTime 0. Its CreateIP is "stempeluhr-admin" in place of
  // a client address. It has a non-empty pwd, and both LastTime and CreateTime are set.
  EXPECT_EQ(db_.Query("SELECT `LastIn`, `TotalTime`, `MailAdress`, `CreateIP`, `pwd` <> '', "
                      "`LastTime` IS NOT NULL, `CreateTime` IS NOT NULL, `DeactivatedAt` IS NULL "
                      "FROM `user` WHERE `iduser` = ?",
                      {id}),
            (std::vector<std::vector<std::string>>{
                {"G", "0", "jana@anywhere.example", "stempeluhr-admin", "1", "1", "1", "1"}}));
  // The queued job names the operator's database user as the one who asked, and the tool in place
  // of an address. The pwreset action is for the new account.
  EXPECT_EQ(db_.Query("SELECT `inquirer`, `inqIP`, `idUser`, `Action`, `inqTime` IS NOT NULL "
                      "FROM `jobs`"),
            (std::vector<std::vector<std::string>>{
                {db_.OperatorSettings().user, "stempeluhr-admin", id, "pwreset", "1"}}));
  // An addition has no old value, so the record shows NULL there and the name and mail as the new
  // value.
  EXPECT_EQ(Corrections(), (std::vector<std::vector<std::string>>{
                               {"add", "user", id, "NULL",
                                "Name Jana Kühn, MailAdress jana@anywhere.example", "1", "1"}}));
  // Neither an empty password, a blank, nor the fixture's usual "pw" opens the account.
  for (const char* password : {"", " ", "pw"}) {
    EXPECT_FALSE(LogsIn("Jana Kühn", password, kPasswordKey)) << '"' << password << '"';
  }
}

TEST_F(AdminTest, AddRefusesTakenNamesAndUnusableInput) {
  // Anna already exists, so the name checks can hit a name that is taken.
  AddUser("Anna", "G", "2026-03-01 18:00:00");
  // Characters count, not bytes: "ü" is two.
  const auto umlauts = [](int count) {
    // Each "ü" is two bytes in UTF-8. 101 of them make 202 bytes but 101 characters, over the
    // limit of 100 characters.
    std::string text;
    for (int i = 0; i < count; ++i) text += "ü";
    return text;
  };
  const struct {
    std::string name, mail, error;
  } kCases[] = {
      {"anna", "a@example.org", "there is an account named \"Anna\" already (user "},
      {" ANNA\t", "a@example.org", "there is an account named \"Anna\" already (user "},
      {" \t ", "a@example.org", "the name is empty"},
      {"Ann\x1b]0;x\x07", "a@example.org", "the name holds control characters"},
      {"Ann\nBob", "a@example.org", "the name holds control characters"},
      {umlauts(101), "a@example.org", "the name is longer than 100 characters"},
      {"Bea", "", "the mail address is empty"},
      {"Bea", "  ", "the mail address is empty"},
      {"Bea", "mary.o'neill@example.ie", "the mail address holds quotes or a semicolon"},
      {"Bea", "\"bea\"@example.org", "the mail address holds quotes or a semicolon"},
      {"Bea", "bea@example.org;eve@example.net", "the mail address holds quotes or a semicolon"},
      {"Bea", "bea@example.org\r\nBcc: eve@example.net",
       "the mail address holds control characters"},
      {"Bea", "bea.example.org", "the mail address has no \"@\""},
  };
  // One snapshot for all the refusals below.
  const auto before = Snapshot();
  for (const auto& c : kCases) {
    // Each failure is labelled with its name and mail.
    SCOPED_TRACE(c.name + " / " + c.mail);
    const AdminRun run = Admin({"add", c.name, "--mail", c.mail});
    EXPECT_EQ(run.exit_code, 1);
    // Only the start of the message is compared, so the account number after "(user " can vary.
    EXPECT_TRUE(run.err.starts_with("stempeluhr-admin: " + c.error)) << run.err;
  }
  EXPECT_EQ(Snapshot(), before);
  // No job was queued, so no mail goes out for a refused addition.
  EXPECT_EQ(db_.Value("SELECT count(*) FROM `jobs`"), "0");
  // Exactly the column's width passes.
  EXPECT_EQ(Admin({"add", umlauts(100), "--mail", "u@example.org"}).exit_code, 0);
  // Leaving out --mail is a usage error (2), not a refusal of the input.
  EXPECT_EQ(Admin({"add", "Bea"}).exit_code, 2);
}

// What the person does with the mail: the mailer sends the link, the web
// program's form stores the chosen password, and the login opens the
// clock page.
TEST_F(AdminTest, AddedAccountsOwnerSetsHisPasswordThroughTheMailedLink) {
  // The addition queues a password reset job for the mailer.
  ASSERT_EQ(Admin({"add", "Jana", "--mail", "jana@example.org"}).exit_code, 0);
  const std::string mail_dir = dir_.path() + "/outbox";
  // The web program's settings: mail_transport "file" makes the mailer write to mail_dir, so the
  // SMTP address is never contacted.
  const std::string web_config = dir_.Write(
      "web.conf", db_.SettingsText() + "\npassword_key = " + std::string(kPasswordKey) +
                      "\nsession_key = add-test-session-key\nhome_url = http://localhost/\n"
                      "public_url = http://localhost/cgi-bin/stempeluhr.cgi/\n"
                      "mail_from = stempeluhr@example.org\nsmtp_url = smtp://unused.invalid\n"
                      "mail_transport = file\nmail_dir = " +
                      mail_dir + "\n");
  const std::string log = dir_.path() + "/mailer.log";
  // --once processes what is queued and stops. Its log is shown if it exits with anything but 0.
  ASSERT_EQ(WaitFor(Spawn({STEMPELUHR_MAILER, "--once"},
                          {{"STEMPELUHR_CONFIG", web_config}, {"TZ", "UTC"}}, "", log)),
            0)
      << FileText(log);
  std::smatch link;
  const std::string logged = FileText(log);
  // The reset ID is taken from the log line, as hex digits after "reset?ID=".
  ASSERT_TRUE(std::regex_search(logged, link, std::regex("reset link: \\S*reset\\?ID=([0-9a-f]+)")))
      << logged;
  const std::string id = link[1];
  // The reset form for this ID includes the hidden ID field, so the link is valid.
  EXPECT_NE(CgiGet(web_config, "/reset?ID=" + id).body.find("name=\"ID\""), std::string::npos);
  // The same password in both fields, as the form expects.
  const std::string stored =
      CgiPost(web_config, "/reset",
              FormBody({{"ID", id}, {"Passwrd", "Sommer-2026"}, {"Passwrd2", "Sommer-2026"}}))
          .body;
  // The web program confirms that the password was stored.
  EXPECT_NE(stored.find("Passwort gespeichert"), std::string::npos) << stored;
  // The login with the chosen password opens the clock page.
  EXPECT_TRUE(LogsIn("Jana", "Sommer-2026", kPasswordKey));
}

}  // namespace
}  // namespace stempeluhr::testing
