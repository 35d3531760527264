#include "command_line.h"

#include "shell/ascii.h"

namespace stempeluhr::admin {
namespace {

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// How a command word is used: what it runs and whether an account name follows.
struct CommandForm {
  const char* word;
  Command command;
  bool takes_name;
};

constexpr CommandForm kCommands[] = {
    {"users", Command::kUsers, false},
    {"add", Command::kAdd, true},
    {"open", Command::kOpen, false},
    {"close", Command::kClose, true},
    {"activate", Command::kActivate, true},
    {"deactivate", Command::kDeactivate, true},
    {"reactivate", Command::kReactivate, true},
    {"set-password", Command::kSetPassword, true},
    {"unlock", Command::kUnlock, false},  // NAME or --address, read below
    {"rekey", Command::kRekey, false},
    {"export", Command::kExport, false},
    {"upgrade-db", Command::kUpgradeDb, false},
};

// The value of option `option` in args[i] ("--at VALUE" or "--at=VALUE");
// advances i past it.
std::optional<std::string> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                       const std::string& option) {
  const std::string& arg = args[i];
  if (arg == option) {
    if (i + 1 >= args.size()) throw UsageError(option + " needs a value");
    i += 2;
    return args[i - 1];
  }
  if (arg.starts_with(option + "=")) {
    ++i;
    return arg.substr(option.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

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
      value.day > DaysInMonth(value.year, value.month) || value.hour > 23 || value.minute > 59) {
    return std::nullopt;
  }
  return value;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) throw UsageError("no command given");
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") return line;
  }
  const CommandForm* form = nullptr;
  for (const CommandForm& candidate : kCommands) {
    if (args[0] == candidate.word) form = &candidate;
  }
  if (form == nullptr) throw UsageError("unknown command \"" + args[0] + "\"");
  line.command = form->command;
  const bool takes_name = form->takes_name || line.command == Command::kUnlock;

  bool have_name = false, have_month = false, have_mail = false, only_names = false;
  std::size_t i = 1;
  while (i < args.size()) {
    if (!only_names) {
      if (args[i] == "--") {
        only_names = true;
        ++i;
        continue;
      }
      if (line.command == Command::kClose || line.command == Command::kDeactivate) {
        if (const auto value = OptionValue(args, i, "--at")) {
          line.at = ParseMinute(*value);
          if (!line.at) throw UsageError("--at needs \"YYYY-MM-DD HH:MM\", not \"" + *value + "\"");
          continue;
        }
      }
      if (line.command == Command::kExport) {
        if (const auto value = OptionValue(args, i, "--month")) {
          if (value->size() != 7 || !ReadDigits(*value, 0, 4, line.year) || (*value)[4] != '-' ||
              !ReadDigits(*value, 5, 2, line.month) || line.year < 1000 || line.month < 1 ||
              line.month > 12) {
            throw UsageError("--month needs \"YYYY-MM\", not \"" + *value + "\"");
          }
          have_month = true;
          continue;
        }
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
      if (line.command == Command::kUpgradeDb) {
        if (const auto value = OptionValue(args, i, "--db-user")) {
          if (value->empty()) throw UsageError("--db-user needs a database login");
          line.db_user = *value;
          continue;
        }
      }
    }
    // A name: before "--" only one that does not look like an option.
    if (takes_name && !have_name && (only_names || !args[i].starts_with("--"))) {
      line.name = args[i++];
      have_name = true;
      continue;
    }
    throw UsageError("unexpected argument \"" + args[i] + "\" for " + form->word);
  }
  if (form->takes_name && !have_name) {
    throw UsageError(std::string(form->word) + " needs the account's name");
  }
  if (line.command == Command::kAdd && !have_mail) {
    throw UsageError("add needs --mail ADDRESS");
  }
  if (line.command == Command::kClose && !line.at) {
    throw UsageError("close needs --at \"YYYY-MM-DD HH:MM\"");
  }
  if (line.command == Command::kUnlock && have_name == !line.address.empty()) {
    throw UsageError(have_name ? "unlock takes the account's name or --address, not both"
                               : "unlock needs the account's name or --address ADDRESS");
  }
  if (line.command == Command::kExport && !have_month) {
    throw UsageError("export needs --month YYYY-MM");
  }
  if (line.force && line.out.empty()) throw UsageError("--force needs --out FILE");
  return line;
}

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
recorded in table corrections with the operating-system user.

Exit status: 0 done, 1 refused or failed (nothing changed), 2 wrong usage.
)";
}

}  // namespace stempeluhr::admin
