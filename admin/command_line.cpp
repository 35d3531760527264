/*
 * Turns the tool's argument list into a CommandLine and holds the usage text. ParseCommandLine
 * joins "terminal X" into one word and looks that word up in kCommands. It then walks the
 * remaining arguments: each option is tried only for the commands that take it, followed by a row
 * number, a name, and the extra positional values of badge and set-target. After the loop, checks
 * for each command reject missing or conflicting parts. Every error throws UsageError, and --help
 * or -h returns a default CommandLine before the command word is even looked up.
 */
#include "command_line.h"

#include "hours/calendar_month.h"
#include "shell/ascii.h"
#include "target_commands.h"

namespace stempeluhr::admin {
namespace {

// What follows a command word: nothing, an account's name, or a row number.
enum class Operand { kNone, kName, kNumber };

// How a command word is used: what it runs and what follows it.
struct CommandForm {
  // Matched exactly against the first argument after the terminal joining, so the two-word entries
  // match "terminal add" and its kin.
  const char* word;
  Command command;
  Operand operand;
};

// The unlock, corrections and check entries say kNone but read an optional name through
// takes_name, which keeps them out of the final "needs the account's name" check.
constexpr CommandForm kCommands[] = {
    {"users", Command::kUsers, Operand::kNone},
    {"add", Command::kAdd, Operand::kName},
    {"open", Command::kOpen, Operand::kNone},
    {"close", Command::kClose, Operand::kName},
    {"activate", Command::kActivate, Operand::kName},
    {"deactivate", Command::kDeactivate, Operand::kName},
    {"reactivate", Command::kReactivate, Operand::kName},
    {"set-password", Command::kSetPassword, Operand::kName},
    {"unlock", Command::kUnlock, Operand::kNone},  // NAME or --address, read below
    {"rekey", Command::kRekey, Operand::kNone},
    {"export", Command::kExport, Operand::kNone},
    {"upgrade-db", Command::kUpgradeDb, Operand::kNone},
    {"periods", Command::kPeriods, Operand::kName},
    {"edit-period", Command::kEditPeriod, Operand::kNumber},
    {"add-period", Command::kAddPeriod, Operand::kName},
    {"delete-period", Command::kDeletePeriod, Operand::kNumber},
    {"corrections", Command::kCorrections, Operand::kNone},  // an optional NAME, read below
    {"requests", Command::kRequests, Operand::kNone},
    {"approve", Command::kApprove, Operand::kNumber},
    {"reject", Command::kReject, Operand::kNumber},
    {"erase", Command::kErase, Operand::kName},
    {"terminal add", Command::kTerminalAdd, Operand::kName},
    {"terminal list", Command::kTerminalList, Operand::kNone},
    {"terminal remove", Command::kTerminalRemove, Operand::kName},
    {"badge", Command::kBadge, Operand::kName},  // and the number, read below
    {"pin", Command::kPin, Operand::kName},
    {"check", Command::kCheck, Operand::kNone},  // an optional NAME, read below
    {"set-target", Command::kSetTarget, Operand::kName},  // and the hours, read below
    {"sheet", Command::kSheet, Operand::kName},
    {"resend", Command::kResend, Operand::kNumber},
    {"setup-db", Command::kSetupDb, Operand::kNone},
};

// "YYYY-MM" of a month; false otherwise.
bool ReadMonth(const std::string& text, int& year, int& month) {
  // For example, "2026-03" gives year 2026 and month 3; "2026-3" fails the length test, "0999-01"
  // fails the year bound and "2026-13" fails the month bound.
  return text.size() == 7 && ReadDigits(text, 0, 4, year) && text[4] == '-' &&
         ReadDigits(text, 5, 2, month) && year >= 1000 && month >= 1 && month <= 12;
}

// A row number as the database counts them: 1 to 2^31-1, digits only.
std::optional<std::int64_t> ReadRowNumber(const std::string& text) {
  // Ten digits at most means value stays below 10^10, so value * 10 never overflows; any longer
  // text would exceed 2147483647 anyway. Leading zeros are read, so "007" gives 7.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Zero is refused here, for example "0" or "0000000000".
  if (value < 1 || value > 2147483647) return std::nullopt;
  return value;
}

// Fills the optional time fields directly; it throws rather than returning empty.
std::optional<DateTime> MinuteOption(const std::string& option, const std::string& value) {
  auto minute = ParseMinute(value);
  if (!minute) throw UsageError(option + " needs \"YYYY-MM-DD HH:MM\", not \"" + value + "\"");
  return minute;
}

// The value of option `option` in args[i] ("--at VALUE" or "--at=VALUE");
// advances i past it.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                       const std::string& option) {
  // i must point at an existing argument. "--at VALUE" advances i by two and "--at=VALUE" by one,
  // so the caller's loop lands on the next unread argument; whatever follows a bare option is
  // taken as its value, even text that starts with "--".
  const std::string& arg = args[i];
  if (arg == option) {
    // A bare option as the last argument is refused instead of reading past the end.
    if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
    i += 2;
    return args[i - 1];
  }
  // Only the exact option or the option followed by "=" matches, so "--atX" is left for later
  // steps; "--at=" yields an empty value, which callers check where it matters.
  if (arg.starts_with(option + "=")) {
    ++i;
    return arg.substr(option.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

// Accepts exactly "YYYY-MM-DD HH:MM" (16 characters), then checks the calendar: a day beyond
// DaysInMonth for that month, an hour above 23 or a minute above 59 is refused.
std::optional<DateTime> ParseMinute(std::string_view text) {
  DateTime value;
  if (text.size() != 16 || !ReadDigits(text, 0, 4, value.year) || text[4] != '-' ||
      !ReadDigits(text, 5, 2, value.month) || text[7] != '-' ||
      !ReadDigits(text, 8, 2, value.day) || text[10] != ' ' ||
      !ReadDigits(text, 11, 2, value.hour) || text[13] != ':' ||
      !ReadDigits(text, 14, 2, value.minute)) {
    return std::nullopt;
  }
  if (value.year < 1000 || value.month < 1 || value.month > 12 || value.day < 1 ||
      value.day > DaysInMonth({value.year, value.month}) || value.hour > 23 || value.minute > 59) {
    return std::nullopt;
  }
  return value;
}

std::optional<DateTime> ParseDay(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  // Midnight is appended so the minute reader's checks apply; any other length would fail there as
  // well, and the check above just returns earlier.
  return ParseMinute(std::string(text) + " 00:00");
}

// The first element is the command word, not the program's path.
CommandLine ParseCommandLine(const std::vector<std::string>& given) {
  CommandLine line;
  if (given.empty()) throw UsageError("no command given");
  // "terminal add" and its kin are two words.
  std::vector<std::string> args = given;
  // The words are joined only when the second one is not an option, so "terminal --help" still
  // reaches the help scan, while a lone "terminal" is reported as unknown.
  if (args[0] == "terminal" && args.size() > 1 && !args[1].starts_with("-")) {
    args[0] += " " + args[1];
    args.erase(args.begin() + 1);
  }
  // The help scan runs before the lookup, so "foo -h" shows help rather than an unknown-command
  // error. It stops at "--", so a name "-h" written after it stays a name.
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return line;
  }
  const CommandForm* form = nullptr;
  // The loop has no break and the last match wins; the words are all different, so at most one
  // entry matches.
  for (const CommandForm& candidate : kCommands) {
    if (args[0] == candidate.word) form = &candidate;
  }
  if (form == nullptr) throw UsageError("unknown command \"" + args[0] + "\"");
  line.command = form->command;
  // True for kName commands and for the three kNone commands that read an optional name.
  const bool takes_name = form->operand == Operand::kName || line.command == Command::kUnlock ||
                          line.command == Command::kCorrections || line.command == Command::kCheck;
  const Command command = line.command;
  const bool takes_month = command == Command::kExport || command == Command::kPeriods ||
                           command == Command::kCorrections || command == Command::kCheck ||
                           command == Command::kSheet;
  const bool takes_times = command == Command::kEditPeriod || command == Command::kAddPeriod ||
                           command == Command::kReject;

  // The have_ flags record which parts have been seen, for the checks after the loop; only_names
  // is set by "--".
  bool have_name = false, have_number = false, have_month = false, have_mail = false,
       have_hours = false, only_names = false;
  std::size_t i = 1;
  while (i < args.size()) {
    // After "--" the option steps are skipped and every argument goes to the positional steps.
    if (!only_names) {
      if (args[i] == "--") {
        only_names = true;
        ++i;
        continue;
      }
      // Each option is tried only for the commands listed with it. An option that a command does
      // not take falls through to the positional steps and, because it starts with "--", ends at
      // the unexpected-argument error.
      if (line.command == Command::kClose || line.command == Command::kDeactivate) {
        if (const auto value = OptionValue(args, i, "--at")) {
          line.at = ParseMinute(*value);
          if (!line.at) throw UsageError("--at needs \"YYYY-MM-DD HH:MM\", not \"" + *value + "\"");
          continue;
        }
      }
      if (takes_month) {
        if (const auto value = OptionValue(args, i, "--month")) {
          if (!ReadMonth(*value, line.year, line.month)) {
            throw UsageError("--month needs \"YYYY-MM\", not \"" + *value + "\"");
          }
          have_month = true;
          continue;
        }
      }
      if (takes_times) {
        if (const auto value = OptionValue(args, i, "--in")) {
          // reject takes only --out, so --in gets its own message instead of the generic error.
          if (command == Command::kReject) throw UsageError("reject takes --out, not --in");
          line.in_time = MinuteOption("--in", *value);
          continue;
        }
        if (const auto value = OptionValue(args, i, "--out")) {
          line.out_time = MinuteOption("--out", *value);
          continue;
        }
      }
      if (command == Command::kReject) {
        if (const auto value = OptionValue(args, i, "--reason")) {
          line.reason = *value;
          continue;
        }
      }
      // These flags take no value, so "--remove=x" is not recognised here.
      if ((command == Command::kBadge || command == Command::kPin) && args[i] == "--remove") {
        line.remove = true;
        ++i;
        continue;
      }
      if (command == Command::kErase && args[i] == "--keep-times") {
        line.keep_times = true;
        ++i;
        continue;
      }
      if (command == Command::kSetTarget) {
        if (const auto value = OptionValue(args, i, "--from")) {
          line.from_day = ParseDay(*value);
          if (!line.from_day) throw UsageError("--from needs \"YYYY-MM-DD\", not \"" + *value + "\"");
          continue;
        }
      }
      // Here --out is a file name. Commands that read --out as a time never reach this block,
      // because the takes_times block above consumes it first.
      if (line.command == Command::kExport || line.command == Command::kSheet) {
        if (const auto value = OptionValue(args, i, "--out")) {
          if (value->empty()) throw UsageError("--out needs a file name");
          line.out = *value;
          continue;
        }
        if (args[i] == "--force") {
          line.force = true;
          ++i;
          continue;
        }
      }
      if (line.command == Command::kAdd) {
        // An empty address is the command's to refuse, with its reason.
        if (const auto value = OptionValue(args, i, "--mail")) {
          line.mail = *value;
          have_mail = true;
          continue;
        }
      }
      if (line.command == Command::kUnlock) {
        if (const auto value = OptionValue(args, i, "--address")) {
          if (value->empty()) throw UsageError("--address needs the client address");
          line.address = *value;
          continue;
        }
      }
      if (line.command == Command::kUpgradeDb || line.command == Command::kSetupDb) {
        if (const auto value = OptionValue(args, i, "--db-user")) {
          if (value->empty()) throw UsageError("--db-user needs a database login");
          line.db_user = *value;
          continue;
        }
      }
    }
    // The row number must be the first argument that does not start with "-"; a second number
    // falls through to the unexpected-argument error.
    if (form->operand == Operand::kNumber && !have_number && !args[i].starts_with("-")) {
      const auto number = ReadRowNumber(args[i]);
      if (!number) throw UsageError(std::string(form->word) + " needs a row number, not \"" + args[i] + "\"");
      line.number = *number;
      have_number = true;
      ++i;
      continue;
    }
    // A name: before "--" only one that does not look like an option.
    if (takes_name && !have_name && (only_names || !args[i].starts_with("--"))) {
      line.name = args[i++];
      have_name = true;
      continue;
    }
    // The badge number is the next non-option argument after the name and is kept as typed, with
    // no check of its characters.
    if (command == Command::kBadge && have_name && line.badge.empty() &&
        (only_names || !args[i].starts_with("--"))) {
      line.badge = args[i++];
      continue;
    }
    if (command == Command::kSetTarget && have_name && !have_hours &&
        (only_names || !args[i].starts_with("--"))) {
      const auto minutes = ParseWeeklyHours(args[i]);
      if (!minutes) {
        throw UsageError("set-target needs the hours a week (such as 40 or 38,5: whole minutes, "
                         "at most 80 hours), not \"" + args[i] + "\"");
      }
      line.weekly_minutes = *minutes;
      have_hours = true;
      ++i;
      continue;
    }
    // Anything left over ends here: an option for another command, a second name or a stray value.
    throw UsageError("unexpected argument \"" + args[i] + "\" for " + form->word);
  }
  // Only kName commands must have a name; unlock gets its own check below.
  if (form->operand == Operand::kName && !have_name) {
    throw UsageError(std::string(form->word) + " needs the account's name");
  }
  if (form->operand == Operand::kNumber && !have_number) {
    throw UsageError(std::string(form->word) +
                     (command == Command::kApprove || command == Command::kReject
                          ? " needs the request's number (see requests)"
                      : command == Command::kResend
                          ? " needs the job's number (idjobs, or the mail process's log)"
                          : " needs the period's row number (see periods)"));
  }
  // Exactly one of a number and --remove is required: the two sides are equal both when neither is
  // given and when both are given.
  if (command == Command::kBadge && line.badge.empty() == !line.remove) {
    throw UsageError(line.remove ? "badge takes the number or --remove, not both"
                                 : "badge needs the badge's number (or --remove)");
  }
  if (command == Command::kPeriods && !have_month) {
    throw UsageError("periods needs --month YYYY-MM");
  }
  if (command == Command::kCheck && !have_month) {
    throw UsageError("check needs --month YYYY-MM");
  }
  if (command == Command::kEditPeriod && !line.in_time && !line.out_time) {
    throw UsageError("edit-period needs --in or --out \"YYYY-MM-DD HH:MM\"");
  }
  if (command == Command::kAddPeriod && (!line.in_time || !line.out_time)) {
    throw UsageError("add-period needs --in and --out \"YYYY-MM-DD HH:MM\"");
  }
  if (command == Command::kReject && !line.out_time) {
    throw UsageError("reject needs --out \"YYYY-MM-DD HH:MM\": the time the period really ended");
  }
  if (line.command == Command::kAdd && !have_mail) {
    throw UsageError("add needs --mail ADDRESS");
  }
  if (line.command == Command::kClose && !line.at) {
    throw UsageError("close needs --at \"YYYY-MM-DD HH:MM\"");
  }
  // Exactly one of a name and --address is required, tested the same way as for badge.
  if (line.command == Command::kUnlock && have_name == !line.address.empty()) {
    throw UsageError(have_name ? "unlock takes the account's name or --address, not both"
                               : "unlock needs the account's name or --address ADDRESS");
  }
  if (line.command == Command::kExport && !have_month) {
    throw UsageError("export needs --month YYYY-MM");
  }
  if (command == Command::kSetTarget && !have_hours) {
    throw UsageError("set-target needs the hours a week after the name (such as 40 or 38,5)");
  }
  if (command == Command::kSheet && (!have_month || line.out.empty())) {
    throw UsageError("sheet needs --month YYYY-MM and --out FILE.pdf");
  }
  // Only export and sheet read --out and --force; sheet already requires --out, so this check can
  // only fail for export.
  if (line.force && line.out.empty()) throw UsageError("--force needs --out FILE");
  return line;
}

// Describes the commands and options that ParseCommandLine accepts, so a change to either belongs
// in both.
std::string HelpText() {
  return R"(usage: stempeluhr-admin COMMAND [ARGUMENTS]

The operator's tool of stempeluhr. It reads two settings files:
  the program's   STEMPELUHR_CONFIG, else /etc/stempeluhr/stempeluhr.conf:
                  the file stempeluhr.cgi reads, the one home of
                  password_key, time_zone and the other keys
  the operator's  STEMPELUHR_ADMIN_CONFIG, else
                  /etc/stempeluhr/stempeluhr-admin.conf: only the db_
                  settings that differ for the operator, its database login
                  (db_user, db_password); they replace the program's. Only
                  its owner (root or the user running the tool) may have
                  access (chmod 600); it is refused otherwise. Without
                  STEMPELUHR_ADMIN_CONFIG a missing one is passed over
It works on the database they name (see docs/deploy.md). Times are the
firm's wall-clock times (setting time_zone).

Commands:
  users                   every account: state, last booking, mail address
  add NAME --mail ADDRESS create an activated account for NAME and queue a
                          mail to ADDRESS with a link to set the password
                          (valid 60 minutes once sent); until then no
                          password opens the account. Any mail domain may
                          be given; a name taken in any case is refused
  open                    every open period with its start and age
  close NAME --at "YYYY-MM-DD HH:MM"
                          close NAME's open period at that time (for a
                          forgotten "Gehen"); the time may not lie before the
                          period's start nor in the future
  activate NAME           activate an account whose activation mail was lost
  deactivate NAME [--at "YYYY-MM-DD HH:MM"]
                          close NAME's account (someone who left): it keeps
                          its periods but cannot log in or book, and its
                          visits end; a clocked-in account needs --at, where
                          its open period is closed first, as close does
  reactivate NAME         open a deactivated account again
  set-password NAME       store a new password for NAME, read from standard
                          input (asked twice, without echo, on a terminal);
                          ends NAME's visits and spends mailed reset links
  unlock NAME             forget NAME's counted failed logins and password
                          reset requests: a pause they caused ends at once
  unlock --address ADDRESS
                          the same for a client address, as the web program
                          counts it (REMOTE_ADDR, or behind a proxy in
                          trusted_proxies the client it names)
  rekey                   encrypt every stored password under a new
                          password_key read from standard input (hashed ones
                          need no key and stay); then put that key into the
                          program's settings file, which it names
  export --month YYYY-MM [--out FILE [--force]]
                          the month's periods of all staff as CSV for payroll,
                          and one total per person: into FILE and
                          FILE-totals.csv, or both as sections on standard
                          output; the files are new ones that only their
                          owner can read: an existing one is refused, or with
                          --force replaced (a symbolic link never)
  periods NAME --month YYYY-MM
                          NAME's periods of the month with their row numbers,
                          flags (open, forgotten, entered late, corrected),
                          day sums and total, and those deleted
  edit-period ROW [--in TIME] [--out TIME]
                          give period ROW another start and/or end (TIME is
                          "YYYY-MM-DD HH:MM"); its minutes are computed again.
                          An open period given --out is closed and its
                          account clocked out then
  add-period NAME --in TIME --out TIME
                          add a closed period for NAME
  delete-period ROW       delete a closed period
                          (these three refuse an overlap with another period
                          of the person, an end before the start and a time
                          in the future)
  corrections [NAME] [--month YYYY-MM]
                          the trail: every change of a closed period and every
                          (de)activation, whoever made it, also by plain SQL,
                          with the database login and this tool's note
  requests                the "Gehen" people entered afterwards that wait for
                          a decision (the period ends at that time meanwhile)
  approve N               confirm request N
  reject N --out TIME [--reason TEXT]
                          refuse request N and end its period at TIME
  terminal add NAME       register a shared device at the door (a tablet) and
                          print its address with its secret, once
  terminal list           the terminals
  terminal remove NAME    a terminal's address opens nothing any more
  badge NAME NUMBER       give NAME the badge NUMBER (as the reader types
                          it); an earlier badge of NAME opens nothing
  badge NAME --remove     take NAME's badge away (a lost badge)
  pin NAME [--remove]     give NAME a new random PIN of 6 digits, printed
                          once, or take it away (both need terminal_key)
  erase NAME [--keep-times]
                          for data protection, once the records need not be
                          kept: remove a deactivated account's name, mail
                          address, password and client addresses, asking for
                          the name again on standard input; the periods are
                          deleted with it, or with --keep-times kept under
                          the name "Gelöscht N"
  check --month YYYY-MM [NAME]
                          the working-time rules (setting working_time_rules:
                          the longest working day, breaks, rest between two
                          days) over the month of every account, or of NAME:
                          one line per finding with name, day and the German
                          mark the person sees on "Meine Stunden"; exit status
                          1 when there is any, so that a cron job can mail it
  set-target NAME HOURS [--from YYYY-MM-DD]
                          NAME's target hours a week (40, 38,5) from that day
                          (default today) on; earlier targets stay for the
                          months before. Each Monday to Friday but the
                          holidays (setting holidays_file) has a fifth of it.
                          "Meine Stunden", the sheet and the export show Soll,
                          Ist, the difference and the balance since the first
                          target's start
  sheet NAME --month YYYY-MM --out FILE.pdf [--force]
                          NAME's month sheet to sign, as "Meine Stunden"
                          prints it, written as a PDF by chromium; FILE is
                          created as export --out creates its files
  resend JOB              send mail job JOB (table jobs, column idjobs; the
                          mail process's log names it) again: a failed or
                          sent job is made pending, its attempts counted
                          from 0, and the mail process sends it at its next
                          pass, with fresh links
  setup-db [--db-user NAME]
                          on this machine's MariaDB, for a new installation
                          and safely again: create the database (db_name)
                          unless it exists, bring its schema to this
                          release's version, create the web program's login
                          (db_user of the program's settings file) and the
                          operator's (db_user of the operator's file) at
                          localhost with the passwords of their files, and
                          grant their rights table by table; logs in as
                          upgrade-db does
  upgrade-db [--db-user NAME]
                          bring the database's schema to this release's
                          version, step by step (safe to run again); as the
                          database's root through the local socket (run it as
                          the operating-system user root), or as NAME, whose
                          password is asked for

A name that begins with "-" follows "--", after which nothing is an option:
  close --at "2026-03-02 16:00" -- -h

Stored names and mail addresses are shown with control characters escaped
("\x1b", "\r", "\n", "\t", "\0") and a backslash doubled.

Every change prints the row it changes first, runs in one transaction and is
recorded in table corrections with the operating-system user; changes of
periods and deactivations are also recorded by the database itself, in table
change_history, with the command and the operating-system user as its note.

Exit status: 0 done, 1 refused or failed (nothing changed) or, for check,
something found, 2 wrong usage.
)";
}

}  // namespace stempeluhr::admin
