// The command line of stempeluhr-admin: which command, on which account, at
// which time or month. Pure: a wrong command line is a UsageError (exit
// status 2), told apart from a command that runs and fails (status 1).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/date_time.h"

namespace stempeluhr::admin {

enum class Command {
  kHelp,
  kUsers,
  kAdd,
  kOpen,
  kClose,
  kActivate,
  kDeactivate,
  kReactivate,
  kSetPassword,
  kUnlock,
  kRekey,
  kExport,
  kUpgradeDb,
  kPeriods,
  kEditPeriod,
  kAddPeriod,
  kDeletePeriod,
  kCorrections,
  kRequests,
  kApprove,
  kReject,
  kErase,
  kTerminalAdd,
  kTerminalList,
  kTerminalRemove,
  kBadge,
  kPin,
  kCheck,
  kSetTarget,
  kSheet,
  kResend,
  kSetupDb,
};

struct CommandLine {
  Command command = Command::kHelp;
  std::string name;            // add, close, (de/re)activate, set-password, unlock: the Name
  std::optional<DateTime> at;  // close, deactivate: the clock-out time (seconds 0)
  int year = 0, month = 0;     // export, periods, corrections, check: the calendar month (0: none)
  std::int64_t number = 0;     // edit-period, delete-period: the period's row; approve, reject: the request; resend: the job
  std::optional<DateTime> in_time, out_time;  // edit-period, add-period, reject: --in, --out
  std::string reason;          // reject --reason
  bool keep_times = false;     // erase --keep-times
  std::string badge;           // badge: the number
  bool remove = false;         // badge, pin --remove
  std::string out;             // export, sheet: the file to write; export: empty for standard output
  bool force = false;          // export, sheet --force: replace an existing FILE (never a link)
  std::int64_t weekly_minutes = 0;   // set-target: the week's target in minutes
  std::optional<DateTime> from_day;  // set-target --from: the first day (none: today)
  std::string db_user;         // upgrade-db, setup-db: the login; empty: root through the local socket
  std::string address;         // unlock --address: the client address; empty: unlock NAME
  std::string mail;            // add --mail: the address; an empty one is refused, not a misuse
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `args` without the program name. Throws UsageError saying what is wrong.
// After "--" every argument is a name, even one such as "-h" or "--at".
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// "YYYY-MM-DD HH:MM" of a date that exists in the calendar; nullopt otherwise.
std::optional<DateTime> ParseMinute(std::string_view text);
// "YYYY-MM-DD" of such a date, midnight; nullopt otherwise.
std::optional<DateTime> ParseDay(std::string_view text);

// The text of --help.
std::string HelpText();

}  // namespace stempeluhr::admin
