// The pure parts of stempeluhr-admin: its command line, its texts, and the
// checks it makes before changing a row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "account_commands.h"
#include "command_line.h"
#include "target_commands.h"
#include "operator_text.h"
#include "payroll_export.h"
#include "period_commands.h"
#include "store/local_time.h"

namespace stempeluhr::admin {
namespace {

// Returns the UsageError's message, or "(no UsageError)" when parsing succeeds, so an accepted
// line fails a test as an unequal string; any other exception still leaves the test uncaught.
std::string UsageErrorOf(const std::vector<std::string>& args) {
  try {
    ParseCommandLine(args);
  } catch (const UsageError& error) {
    return error.what();
  }
  return "(no UsageError)";
}

// Covers each command name and both ways of writing an option value, "--at value" and
// "--at=value".
TEST(AdminCommandLine, ReadsEveryCommand) {
  auto line = ParseCommandLine({"close", "Anna Berg", "--at", "2026-03-29 06:15"});
  EXPECT_EQ(line.command, Command::kClose);
  EXPECT_EQ(line.name, "Anna Berg");
  // The time has minutes only, so seconds are always 0.
  EXPECT_EQ(line.at, (DateTime{2026, 3, 29, 6, 15, 0}));

  // 2024 is a leap year, so 29 February parses here; the refusal cases check that 2026-02-29 does
  // not.
  line = ParseCommandLine({"close", "anna", "--at=2024-02-29 23:59"});
  EXPECT_EQ(line.at, (DateTime{2024, 2, 29, 23, 59, 0}));

  // --month "YYYY-MM" fills year and month as numbers, and the options may come in any order.
  line = ParseCommandLine({"export", "--out", "m.csv", "--month", "2026-10"});
  EXPECT_EQ(line.command, Command::kExport);
  EXPECT_EQ(line.year, 2026);
  EXPECT_EQ(line.month, 10);
  EXPECT_EQ(line.out, "m.csv");

  // The option may come first; an empty address is the command's to refuse.
  line = ParseCommandLine({"add", "--mail=b@example.org", "--", "-Bea"});
  EXPECT_EQ(line.command, Command::kAdd);
  EXPECT_EQ(line.name, "-Bea");
  EXPECT_EQ(line.mail, "b@example.org");
  // The parser takes an empty address; refusing it is left to the command.
  EXPECT_EQ(ParseCommandLine({"add", "Bea", "--mail", ""}).mail, "");

  EXPECT_EQ(ParseCommandLine({"users"}).command, Command::kUsers);
  EXPECT_EQ(ParseCommandLine({"open"}).command, Command::kOpen);
  EXPECT_EQ(ParseCommandLine({"rekey"}).command, Command::kRekey);
  EXPECT_EQ(ParseCommandLine({"activate", "x"}).name, "x");
  EXPECT_EQ(ParseCommandLine({"set-password", "x"}).command, Command::kSetPassword);
  line = ParseCommandLine({"unlock", "Anna Berg"});
  EXPECT_EQ(line.command, Command::kUnlock);
  EXPECT_EQ(line.name, "Anna Berg");
  EXPECT_EQ(line.address, "");
  // With --address alone, name stays empty; unlock takes one or the other.
  line = ParseCommandLine({"unlock", "--address", "2001:db8::7"});
  EXPECT_EQ(line.name, "");
  EXPECT_EQ(line.address, "2001:db8::7");
  EXPECT_EQ(ParseCommandLine({"unlock", "--address=192.0.2.7"}).address, "192.0.2.7");
  // --help gives kHelp alone or after a command name.
  EXPECT_EQ(ParseCommandLine({"--help"}).command, Command::kHelp);
  EXPECT_EQ(ParseCommandLine({"close", "--help"}).command, Command::kHelp);
}

TEST(AdminCommandLine, ReadsTheCorrectionCommands) {
  auto line = ParseCommandLine({"periods", "Anna", "--month", "2026-12"});
  EXPECT_EQ(line.command, Command::kPeriods);
  EXPECT_EQ(line.name, "Anna");
  EXPECT_EQ(line.year, 2026);
  EXPECT_EQ(line.month, 12);
  // Only --out is given, so in_time stays empty and only the period's end is changed.
  line = ParseCommandLine({"edit-period", "17", "--out", "2026-12-16 17:05"});
  EXPECT_EQ(line.command, Command::kEditPeriod);
  EXPECT_EQ(line.number, 17);
  EXPECT_FALSE(line.in_time);
  EXPECT_EQ(line.out_time, (DateTime{2026, 12, 16, 17, 5, 0}));
  line = ParseCommandLine({"add-period", "--in=2026-12-01 08:00", "--out", "2026-12-01 12:00",
                           "--", "-Bea"});
  EXPECT_EQ(line.name, "-Bea");
  EXPECT_EQ(line.in_time, (DateTime{2026, 12, 1, 8, 0, 0}));
  // The largest 32-bit signed value is accepted; a longer number is refused in the cases below.
  EXPECT_EQ(ParseCommandLine({"delete-period", "2147483647"}).number, 2147483647);
  line = ParseCommandLine({"corrections"});
  EXPECT_EQ(line.command, Command::kCorrections);
  EXPECT_EQ(line.name, "");
  // Without --month, corrections leaves year at 0.
  EXPECT_EQ(line.year, 0);
  line = ParseCommandLine({"corrections", "Anna", "--month", "2026-11"});
  EXPECT_EQ(line.name, "Anna");
  EXPECT_EQ(line.month, 11);
  EXPECT_EQ(ParseCommandLine({"requests"}).command, Command::kRequests);
  EXPECT_EQ(ParseCommandLine({"approve", "4"}).number, 4);
  line = ParseCommandLine({"reject", "4", "--out", "2026-12-16 16:00", "--reason", "laut Plan"});
  EXPECT_EQ(line.command, Command::kReject);
  EXPECT_EQ(line.reason, "laut Plan");
  line = ParseCommandLine({"erase", "Anna", "--keep-times"});
  EXPECT_EQ(line.command, Command::kErase);
  EXPECT_TRUE(line.keep_times);
  EXPECT_FALSE(ParseCommandLine({"erase", "Anna"}).keep_times);
  line = ParseCommandLine({"check", "--month", "2026-11"});
  EXPECT_EQ(line.command, Command::kCheck);
  EXPECT_EQ(line.name, "");
  EXPECT_EQ(line.month, 11);
  EXPECT_EQ(ParseCommandLine({"check", "Anna", "--month=2026-11"}).name, "Anna");
  // 38,5 hours is 38*60 + 30 = 2310 minutes; --from gives a DateTime at midnight of that day.
  line = ParseCommandLine({"set-target", "Anna", "38,5", "--from", "2026-03-16"});
  EXPECT_EQ(line.command, Command::kSetTarget);
  EXPECT_EQ(line.name, "Anna");
  EXPECT_EQ(line.weekly_minutes, 2310);
  EXPECT_EQ(line.from_day, (DateTime{2026, 3, 16, 0, 0, 0}));
  // Without --from, from_day stays empty.
  EXPECT_FALSE(ParseCommandLine({"set-target", "Anna", "40"}).from_day);
  line = ParseCommandLine({"sheet", "Anna", "--month", "2026-03", "--out", "a.pdf", "--force"});
  EXPECT_EQ(line.command, Command::kSheet);
  EXPECT_EQ(line.out, "a.pdf");
  EXPECT_TRUE(line.force);
  line = ParseCommandLine({"resend", "17"});
  EXPECT_EQ(line.command, Command::kResend);
  EXPECT_EQ(line.number, 17);
}

// Hours take a comma or a dot and must come to whole minutes: 38,05 is 2280 + 3 = 2283 and 7,25 is
// 420 + 15 = 435, but 38,33 would be 19.8 extra minutes and is refused. 80 hours (4800) is
// allowed, 80,05 is over; signs, spaces, units and a missing integer or fractional part are
// refused.
TEST(AdminCommandLine, WeeklyHours) {
  const struct {
    const char* text;
    std::optional<std::int64_t> minutes;
  } kCases[] = {
      {"40", 2400},  {"0", 0},           {"38,5", 2310},      {"38.5", 2310},
      {"7,25", 435}, {"38,05", 2283},    {"80", 4800},        {"80,05", std::nullopt},
      {"38,1", 2286}, {"38,33", std::nullopt}, {"38,", std::nullopt}, {",5", std::nullopt},
      {"-1", std::nullopt}, {"100", std::nullopt}, {"38,500", std::nullopt}, {"", std::nullopt},
      {"40h", std::nullopt}, {" 40", std::nullopt},
  };
  // The input text is printed with any mismatch, so a failing case can be found.
  for (const auto& c : kCases) EXPECT_EQ(ParseWeeklyHours(c.text), c.minutes) << c.text;
}

// Each argument list must give exactly this message. Dates and times are checked in full:
// 2026-02-29 is not a leap day, 24:00 is refused, and so are seconds or a one-digit month.
TEST(AdminCommandLine, RefusesWhatItCannotRead) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } kCases[] = {
      {{}, "no command given"},
      {{"delete", "anna"}, "unknown command \"delete\""},
      {{"close"}, "close needs the account's name"},
      {{"close", "--at", "2026-01-01 10:00"}, "close needs the account's name"},
      {{"close", "anna"}, "close needs --at \"YYYY-MM-DD HH:MM\""},
      {{"close", "anna", "--at"}, "--at needs a value"},
      {{"close", "anna", "--at", "2026-02-29 10:00"},
       "--at needs \"YYYY-MM-DD HH:MM\", not \"2026-02-29 10:00\""},
      {{"close", "anna", "--at", "2026-01-01 24:00"},
       "--at needs \"YYYY-MM-DD HH:MM\", not \"2026-01-01 24:00\""},
      {{"close", "anna", "--at", "2026-01-01 10:00:00"},
       "--at needs \"YYYY-MM-DD HH:MM\", not \"2026-01-01 10:00:00\""},
      {{"close", "anna", "bob", "--at", "2026-01-01 10:00"},
       "unexpected argument \"bob\" for close"},
      {{"users", "anna"}, "unexpected argument \"anna\" for users"},
      {{"activate", "anna", "--at", "2026-01-01 10:00"},
       "unexpected argument \"--at\" for activate"},
      {{"export"}, "export needs --month YYYY-MM"},
      {{"export", "--month", "2026-13"}, "--month needs \"YYYY-MM\", not \"2026-13\""},
      {{"export", "--month", "2026-1"}, "--month needs \"YYYY-MM\", not \"2026-1\""},
      {{"export", "--month", "2026-10", "--out", ""}, "--out needs a file name"},
      {{"unlock"}, "unlock needs the account's name or --address ADDRESS"},
      {{"unlock", "anna", "--address", "192.0.2.7"},
       "unlock takes the account's name or --address, not both"},
      {{"unlock", "--address"}, "--address needs a value"},
      {{"unlock", "--address="}, "--address needs the client address"},
      {{"unlock", "anna", "bob"}, "unexpected argument \"bob\" for unlock"},
      {{"unlock", "--at", "2026-01-01 10:00"}, "unexpected argument \"--at\" for unlock"},
      {{"periods", "anna"}, "periods needs --month YYYY-MM"},
      {{"periods", "--month", "2026-12"}, "periods needs the account's name"},
      {{"edit-period", "12"}, "edit-period needs --in or --out \"YYYY-MM-DD HH:MM\""},
      {{"edit-period", "--out", "2026-12-01 17:00"},
       "edit-period needs the period's row number (see periods)"},
      {{"edit-period", "0", "--out", "2026-12-01 17:00"},
       "edit-period needs a row number, not \"0\""},
      {{"edit-period", "12a", "--out", "2026-12-01 17:00"},
       "edit-period needs a row number, not \"12a\""},
      {{"edit-period", "99999999999", "--out", "2026-12-01 17:00"},
       "edit-period needs a row number, not \"99999999999\""},
      {{"edit-period", "12", "--in", "2026-12-01"},
       "--in needs \"YYYY-MM-DD HH:MM\", not \"2026-12-01\""},
      {{"add-period", "anna", "--in", "2026-12-01 08:00"},
       "add-period needs --in and --out \"YYYY-MM-DD HH:MM\""},
      {{"delete-period"}, "delete-period needs the period's row number (see periods)"},
      {{"delete-period", "3", "4"}, "unexpected argument \"4\" for delete-period"},
      {{"approve"}, "approve needs the request's number (see requests)"},
      {{"resend"}, "resend needs the job's number (idjobs, or the mail process's log)"},
      {{"resend", "x1"}, "resend needs a row number, not \"x1\""},
      {{"resend", "3", "4"}, "unexpected argument \"4\" for resend"},
      {{"reject", "3"}, "reject needs --out \"YYYY-MM-DD HH:MM\": the time the period really ended"},
      {{"reject", "3", "--in", "2026-12-01 08:00"}, "reject takes --out, not --in"},
      {{"corrections", "anna", "bob"}, "unexpected argument \"bob\" for corrections"},
      {{"requests", "anna"}, "unexpected argument \"anna\" for requests"},
      {{"erase"}, "erase needs the account's name"},
      {{"check", "anna"}, "check needs --month YYYY-MM"},
      {{"check", "--month", "2026-11", "anna", "bob"}, "unexpected argument \"bob\" for check"},
      {{"export", "--month", "2026-10", "--in", "2026-12-01 08:00"},
       "unexpected argument \"--in\" for export"},
      {{"set-target", "anna"}, "set-target needs the hours a week after the name (such as 40 or 38,5)"},
      {{"set-target", "anna", "38,33"},
       "set-target needs the hours a week (such as 40 or 38,5: whole minutes, at most 80 hours), "
       "not \"38,33\""},
      {{"set-target", "anna", "40", "--from", "2026-02-30"},
       "--from needs \"YYYY-MM-DD\", not \"2026-02-30\""},
      {{"set-target", "anna", "40", "30"}, "unexpected argument \"30\" for set-target"},
      {{"sheet", "anna", "--month", "2026-03"}, "sheet needs --month YYYY-MM and --out FILE.pdf"},
      {{"sheet", "anna", "--out", "a.pdf"}, "sheet needs --month YYYY-MM and --out FILE.pdf"},
      {{"sheet", "--month", "2026-03", "--out", "a.pdf"}, "sheet needs the account's name"},
  };
  // The arguments are printed with a mismatch so the failing case is visible.
  for (const auto& c : kCases) {
    EXPECT_EQ(UsageErrorOf(c.args), c.message) << ::testing::PrintToString(c.args);
  }
}

// After "--" nothing is an option: a name such as "-h" or "--at" can be
// given there, and options go before it.
TEST(AdminCommandLine, NamesAfterDoubleDash) {
  const struct {
    std::vector<std::string> args;
    Command command;
    const char* name;
  } kCases[] = {
      {{"activate", "--", "-h"}, Command::kActivate, "-h"},
      {{"set-password", "--", "--help"}, Command::kSetPassword, "--help"},
      {{"unlock", "--", "--address"}, Command::kUnlock, "--address"},
      {{"close", "--at", "2026-03-02 16:00", "--", "--at"}, Command::kClose, "--at"},
      {{"close", "anna", "--at", "2026-03-02 16:00", "--"}, Command::kClose, "anna"},
      {{"activate", "--", "--"}, Command::kActivate, "--"},
      {{"activate", "-x"}, Command::kActivate, "-x"},  // no option looks like it
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Parsed directly: each of these lines must be accepted, and an exception would fail the test.
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.command, c.command);
    EXPECT_EQ(line.name, c.name);
  }
  EXPECT_EQ(ParseCommandLine({"close", "-h", "--", "anna"}).command,
            Command::kHelp);  // "-h" before "--" still asks for help
  // After "--", "-h" no longer asks for help; it is a second argument where only one name fits.
  EXPECT_EQ(UsageErrorOf({"close", "--at", "2026-03-02 16:00", "--", "anna", "-h"}),
            "unexpected argument \"-h\" for close");
  // An option written after "--" is taken as a plain argument, so --at counts as an extra argument
  // here.
  EXPECT_EQ(UsageErrorOf({"close", "--", "anna", "--at", "2026-03-02 16:00"}),
            "unexpected argument \"--at\" for close");
  // "--" with nothing after it gives no name.
  EXPECT_EQ(UsageErrorOf({"activate", "--"}), "activate needs the account's name");
  EXPECT_EQ(UsageErrorOf({"users", "--", "anna"}), "unexpected argument \"anna\" for users");
  // The address comes before "--" and the name after it, so both are set and the line is refused.
  EXPECT_EQ(UsageErrorOf({"unlock", "--address", "192.0.2.7", "--", "anna"}),
            "unlock takes the account's name or --address, not both");
}

// Without --force an export does not replace an existing file; --force only makes sense with
// --out.
TEST(AdminCommandLine, ExportReplacesOnlyWhenForced) {
  EXPECT_FALSE(ParseCommandLine({"export", "--month", "2026-10", "--out", "m.csv"}).force);
  EXPECT_TRUE(
      ParseCommandLine({"export", "--force", "--month", "2026-10", "--out", "m.csv"}).force);
  EXPECT_EQ(UsageErrorOf({"export", "--month", "2026-10", "--force"}), "--force needs --out FILE");
  EXPECT_EQ(UsageErrorOf({"users", "--force"}), "unexpected argument \"--force\" for users");
}

TEST(AdminCommandLine, UpgradeDbTakesALogin) {
  EXPECT_EQ(ParseCommandLine({"upgrade-db"}).command, Command::kUpgradeDb);
  EXPECT_EQ(ParseCommandLine({"upgrade-db"}).db_user, "");  // root through the socket
  EXPECT_EQ(ParseCommandLine({"upgrade-db", "--db-user", "dba"}).db_user, "dba");
  EXPECT_EQ(ParseCommandLine({"upgrade-db", "--db-user=dba"}).db_user, "dba");
  EXPECT_EQ(UsageErrorOf({"upgrade-db", "--db-user"}), "--db-user needs a value");
  // "--db-user=" with an empty value gets its own message, unlike a --db-user with no value at
  // all.
  EXPECT_EQ(UsageErrorOf({"upgrade-db", "--db-user="}), "--db-user needs a database login");
  EXPECT_EQ(UsageErrorOf({"upgrade-db", "root"}), "unexpected argument \"root\" for upgrade-db");
  EXPECT_EQ(UsageErrorOf({"users", "--db-user", "dba"}),
            "unexpected argument \"--db-user\" for users");
}

// --at is optional for deactivate (needed only for a clocked-in account,
// which the database says) and belongs to no other account command.
TEST(AdminCommandLine, DeactivateAndReactivate) {
  auto line = ParseCommandLine({"deactivate", "Anna Berg"});
  EXPECT_EQ(line.command, Command::kDeactivate);
  EXPECT_EQ(line.name, "Anna Berg");
  // With no --at, at stays empty; whether it is needed is decided later from the database.
  EXPECT_EQ(line.at, std::nullopt);
  line = ParseCommandLine({"deactivate", "anna", "--at", "2026-12-17 16:00"});
  EXPECT_EQ(line.at, (DateTime{2026, 12, 17, 16, 0, 0}));
  line = ParseCommandLine({"reactivate", "anna"});
  EXPECT_EQ(line.command, Command::kReactivate);
  EXPECT_EQ(line.name, "anna");
  EXPECT_EQ(UsageErrorOf({"deactivate"}), "deactivate needs the account's name");
  EXPECT_EQ(UsageErrorOf({"deactivate", "anna", "--at", "2026-12-17"}),
            "--at needs \"YYYY-MM-DD HH:MM\", not \"2026-12-17\"");
  // --at belongs to deactivate alone, so reactivate refuses it.
  EXPECT_EQ(UsageErrorOf({"reactivate", "anna", "--at", "2026-12-17 16:00"}),
            "unexpected argument \"--at\" for reactivate");
}

// IsoMinute drops seconds without rounding (07:05:59 gives 07:05). AgeText shows under a minute as
// "0 min", pads minutes to two digits after hours, and calls a negative age "in the future".
TEST(AdminText, TimesAgesAndTables) {
  EXPECT_EQ(IsoMinute({2026, 3, 9, 7, 5, 59}), "2026-03-09 07:05");
  EXPECT_EQ(IsoDateTime({2026, 3, 9, 7, 5, 9}), "2026-03-09 07:05:09");
  const struct {
    std::int64_t seconds;
    const char* text;
  } kAges[] = {{0, "0 min"},
               {59, "0 min"},
               {45 * 60, "45 min"},
               {(9 * 60 + 5) * 60, "9 h 05 min"},
               {(3 * 24 * 60 + 2 * 60) * 60, "3 d 2 h 00 min"},
               {-60, "in the future"}};
  for (const auto& c : kAges) EXPECT_EQ(AgeText(c.seconds), c.text) << c.seconds;

  // Columns line up by characters, not bytes ("Jürgen" has 7 bytes).
  EXPECT_EQ(TextTable({{"NAME", "STATE"}, {"Jürgen", "clocked out"}, {"Al", ""}}),
            "NAME    STATE\n"
            "Jürgen  clocked out\n"
            "Al\n");
}

// Whoever registers chooses every byte of a name or address; the operator's
// terminal must show them without obeying them.
TEST(AdminText, StoredTextsAreEscaped) {
  using namespace std::string_literals;
  const struct {
    std::string stored;
    const char* shown;
  } kCases[] = {
      {"Jürgen Groß", "Jürgen Groß"},
      {"anna@example.org", "anna@example.org"},
      {"\x1b]0;root@server\x07 Anna", "\\x1b]0;root@server\\x07 Anna"},  // retitles the window
      {"Anna\x1b[2J", "Anna\\x1b[2J"},                                   // clears the screen
      {"Anna  clocked out\nMallory", "Anna  clocked out\\nMallory"},     // a faked row
      {"a\rb\tc"s + '\0' + "d\x7f", "a\\rb\\tc\\0d\\x7f"},
      {"C1 \xC2\x9B[31m", "C1 \\u009b[31m"},  // U+009B, the one-byte CSI
      {"nbsp\xC2\xA0ok", "nbsp\xC2\xA0ok"},   // U+00A0 is no control
      {"raw \x9B\xFF", "raw \\x9b\\xff"},     // bytes that are no UTF-8
      {"cut \xE2\x82", "cut \\xe2\\x82"},
      {"back\\slash", "back\\\\slash"},  // a typed "\n" stays apart from a line break
      {"", ""},
  };
  // The shown form is printed with a mismatch, since the stored one could upset the terminal.
  for (const auto& c : kCases) EXPECT_EQ(EscapedText(c.stored), c.shown) << c.shown;

  // An escaped name keeps a table's columns in line.
  EXPECT_EQ(TextTable({{"NAME", "MAIL"}, {EscapedText("A\tB"), "x"}}),
            "NAME  MAIL\n"
            "A\\tB  x\n");
}

TEST(AdminChecks, PasswordsAndKeys) {
  EXPECT_EQ(PasswordRefusal(""), "the new password is empty");
  EXPECT_EQ(PasswordRefusal("x"), std::nullopt);
  // 120 bytes + the 4-byte length fill 16 blocks: 256 hex digits would not
  // fit the 255 of the column; 116 bytes are the most that do.
  EXPECT_EQ(PasswordRefusal(std::string(116, 'a')), std::nullopt);
  EXPECT_EQ(PasswordRefusal(std::string(117, 'a')),
            "the new password is too long (at most 116 bytes)");

  // The key is refused when empty, when equal to the current one, or when longer than 56 bytes;
  // exactly 56 bytes are accepted.
  EXPECT_EQ(KeyRefusal("", "old"), "the new key is empty");
  EXPECT_EQ(KeyRefusal("old", "old"), "the new key is the current password_key");
  EXPECT_EQ(KeyRefusal(std::string(56, 'k'), "old"), std::nullopt);
  EXPECT_EQ(KeyRefusal(std::string(57, 'k'), "old"),
            "the new key is longer than 56 bytes; only that many would count");
}

// close --at is checked in the firm's zone; Berlin skips 02:00-03:00 on
// 29 March 2026 and repeats 02:00-03:00 on 25 October 2026.
TEST(AdminChecks, CloseTimeIsAfterTheStartAndNotInTheFuture) {
  // TZ is saved by hand and restored at the end, so the Berlin zone does not stay set for later
  // tests in this program.
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved ? saved : "";
  setenv("TZ", ":Europe/Berlin", 1);
  tzset();
  // "Now" is noon on the day clocks go back, so the cases cross the repeated hour.
  const std::time_t now = LocalTimeOf({2026, 10, 25, 12, 0, 0});
  const struct {
    DateTime start, at;
    std::optional<std::string> refusal;
  } kCases[] = {
      {{2026, 10, 24, 22, 0, 0}, {2026, 10, 25, 6, 0, 0}, std::nullopt},
      {{2026, 10, 25, 8, 0, 30},
       {2026, 10, 25, 8, 0, 0},
       "2026-10-25 08:00 lies before the period's start 2026-10-25 08:00"},
      {{2026, 10, 25, 8, 0, 0}, {2026, 10, 25, 8, 0, 0}, std::nullopt},
      {{2026, 10, 25, 8, 0, 0}, {2026, 10, 25, 12, 0, 0}, std::nullopt},
      {{2026, 10, 25, 8, 0, 0}, {2026, 10, 25, 12, 1, 0}, "2026-10-25 12:01 lies in the future"},
      {{2026, 3, 28, 22, 0, 0},
       {2026, 3, 29, 2, 30, 0},
       "2026-03-29 02:30 does not exist here: the clock skipped it at the change to summer time"},
      {{2026, 3, 28, 22, 0, 0}, {2026, 3, 29, 3, 0, 0}, std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(CloseTimeRefusal(c.start, c.at, now), c.refusal) << IsoMinute(c.at);
  }
  // Puts back the TZ value saved above, or removes TZ if it was not set, then tzset() makes the
  // change take effect.
  if (saved) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// "-totals" goes in before ".csv"; a name with no ".csv" gets "-totals.csv" added at its end.
TEST(AdminExport, TotalsFileName) {
  EXPECT_EQ(TotalsPath("hours.csv"), "hours-totals.csv");
  EXPECT_EQ(TotalsPath("/tmp/2026-10"), "/tmp/2026-10-totals.csv");
}

}  // namespace
}  // namespace stempeluhr::admin
