// stempeluhr-admin: the operator's tool (see --help). Exit status 0 when the
// command did its work, 1 when it was refused or failed (nothing changed) or
// check found something, 2 for a wrong command line. Messages are English, on standard error;
// listings and exports on standard output.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "account_commands.h"
#include "account_creation.h"
#include "account_deactivation.h"
#include "admin_context.h"
#include "account_erasure.h"
#include "attempt_unlock.h"
#include "change_trail.h"
#include "command_line.h"
#include "corrections.h"
#include "database_setup.h"
#include "job_commands.h"
#include "late_leave_requests.h"
#include "operator_settings.h"
#include "operator_text.h"
#include "payroll_export.h"
#include "period_commands.h"
#include "period_corrections.h"
#include "printed_sheet.h"
#include "schema_upgrade.h"
#include "secret_input.h"
#include "target_commands.h"
#include "terminal_commands.h"
#include "security/screening.h"
#include "shell/settings.h"
#include "store/connection.h"
#include "store/database_error.h"
#include "store/db_settings.h"
#include "store/time_zone.h"
#include "working_time_check.h"

namespace stempeluhr::admin {
namespace {

constexpr char kProgram[] = "stempeluhr-admin";

// A new secret typed on a terminal is asked twice; from a pipe, once.
SecretReader NewSecret(const std::string& what) {
  return [what]() -> std::optional<std::string> {
    auto first = ReadSecretLine("New " + what + ": ");
    if (!first || !InputIsTerminal()) return first;
    const auto again = ReadSecretLine("The same " + what + " again: ");
    if (!again || *again != *first) throw Refusal("the two entries differ; nothing was changed");
    return first;
  };
}

// The login of upgrade-db: one that may change the schema, which the web
// program's and the operator's logins may not. Without --db-user, the
// database's root through the local socket, where the server knows the
// operating-system user (unix_socket authentication) and no password is
// kept anywhere.
DBSettings SchemaChangeLogin(DBSettings db, const std::string& db_user) {
  if (db_user.empty()) {
    db.user = "root";
    db.password.clear();
    return db;
  }
  const auto password = ReadSecretLine("Password of database user " + db_user + ": ");
  if (!password) throw Refusal("no password given for database user " + db_user);
  db.user = db_user;
  db.password = *password;
  return db;
}

// The connection for `login`. The store's message for a refused login
// leaves out the server's reason; an operator needs it and what to try.
std::unique_ptr<Connection> ConnectForUpgrade(const DBSettings& login) {
  try {
    return std::make_unique<Connection>(login);
  } catch (const DatabaseError& error) {
    throw Refusal("as database user " + login.user + ": " + error.what() + " (MariaDB error " +
                  std::to_string(error.number()) + ")" +
                  (login.user == "root"
                       ? "; root logs in through the local socket, as the operating-system "
                         "user root, or give --db-user NAME"
                       : ""));
  }
}

// The name typed again before an erasure, with echo: it is no secret.
std::optional<std::string> NameTypedAgain() {
  if (InputIsTerminal()) std::cerr << "Type the account's name again to erase it: " << std::flush;
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int Run(const CommandLine& line, const std::string& word) {
  if (line.command == Command::kHelp) {
    std::cout << HelpText();
    return 0;
  }
  const SettingsFiles files = SettingsFilesFromEnvironment(std::getenv("STEMPELUHR_CONFIG"),
                                                           std::getenv("STEMPELUHR_ADMIN_CONFIG"));
  const Settings settings = LoadOperatorSettings(files, ::geteuid());
  UseTimeZone(settings);
  ReadMachineTimeZoneOnce();
  if (line.command == Command::kSetupDb) {
    // The web program's login as its own file names it; the operator's as
    // the two files laid over each other name it.
    const DBSettings program = ReadDatabaseSettings(Settings::Load(files.program));
    const DBSettings operator_login = ReadDatabaseSettings(settings);
    RequireUsableLogins(program, operator_login);
    DBSettings admin = SchemaChangeLogin(program, line.db_user);
    admin.name = "information_schema";  // every login may use it; the database may not exist yet
    CreateDatabase(*ConnectForUpgrade(admin), program.name);
    admin.name = program.name;
    const auto connection = ConnectForUpgrade(admin);
    AdminContext context{settings,  *connection,           std::cout,
                         std::cerr, OperatingSystemUser(), std::time(nullptr)};
    SetUpDatabase(context, program, operator_login);
    return 0;
  }
  if (line.command == Command::kUpgradeDb) {
    const DBSettings db = ReadDatabaseSettings(settings);
    const auto connection = ConnectForUpgrade(SchemaChangeLogin(db, line.db_user));
    AdminContext context{settings,  *connection,           std::cout,
                         std::cerr, OperatingSystemUser(), std::time(nullptr)};
    UpgradeSchema(context, db.name, UpgradeSteps());
    return 0;
  }
  Connection connection(ReadDatabaseSettings(settings));
  AdminContext context{settings,          connection, std::cout, std::cerr, OperatingSystemUser(),
                       std::time(nullptr)};
  // Every row the trail's triggers write for this run names the command
  // and who ran it.
  NoteForTrail(context, word);
  switch (line.command) {
    case Command::kHelp:
      break;
    case Command::kUsers:
      ListUsers(context);
      break;
    case Command::kAdd:
      AddUser(context, Trimmed(line.name), Trimmed(line.mail));
      break;
    case Command::kOpen:
      ListOpenPeriods(context);
      break;
    case Command::kClose:
      ClosePeriod(context, line.name, *line.at);
      break;
    case Command::kActivate:
      ActivateUser(context, line.name);
      break;
    case Command::kDeactivate:
      DeactivateUser(context, line.name, line.at);
      break;
    case Command::kReactivate:
      ReactivateUser(context, line.name);
      break;
    case Command::kSetPassword:
      SetPassword(context, line.name, NewSecret("password for " + EscapedText(line.name)));
      break;
    case Command::kUnlock:
      if (line.address.empty()) {
        UnlockAccount(context, line.name);
      } else {
        UnlockAddress(context, line.address);
      }
      break;
    case Command::kRekey:
      Rekey(context, NewSecret("password_key"));
      break;
    case Command::kExport:
      ExportMonth(context, line.year, line.month, line.out,
                  line.force ? ExistingFile::kReplace : ExistingFile::kRefuse);
      break;
    case Command::kUpgradeDb:
    case Command::kSetupDb:
      break;  // above: another login
    case Command::kPeriods:
      ListPeriods(context, line.name, line.year, line.month);
      break;
    case Command::kEditPeriod:
      EditPeriod(context, line.number, line.in_time, line.out_time);
      break;
    case Command::kAddPeriod:
      AddPeriod(context, line.name, *line.in_time, *line.out_time);
      break;
    case Command::kDeletePeriod:
      DeletePeriod(context, line.number);
      break;
    case Command::kCorrections:
      ListTrail(context, line.name, line.year, line.month);
      break;
    case Command::kRequests:
      ListRequests(context);
      break;
    case Command::kApprove:
      ApproveRequest(context, line.number);
      break;
    case Command::kReject:
      RejectRequest(context, line.number, *line.out_time, line.reason);
      break;
    case Command::kErase:
      EraseAccount(context, line.name, line.keep_times, NameTypedAgain);
      break;
    case Command::kTerminalAdd:
      AddTerminal(context, line.name);
      break;
    case Command::kTerminalList:
      ListTerminals(context);
      break;
    case Command::kTerminalRemove:
      RemoveTerminal(context, line.name);
      break;
    case Command::kBadge:
      SetBadge(context, line.name, line.remove ? "" : line.badge);
      break;
    case Command::kPin:
      if (line.remove) {
        RemovePin(context, line.name);
      } else {
        SetPin(context, line.name);
      }
      break;
    case Command::kCheck:
      // Something found is worth a mail to the office.
      if (ListWorkingTimeFindings(context, line.name, line.year, line.month) > 0) return 1;
      break;
    case Command::kSetTarget:
      SetTarget(context, line.name, line.weekly_minutes, line.from_day);
      break;
    case Command::kSheet:
      WriteMonthSheet(context, line.name, line.year, line.month, line.out,
                      line.force ? ExistingFile::kReplace : ExistingFile::kRefuse);
      break;
    case Command::kResend:
      ResendJob(context, line.number);
      break;
  }
  return 0;
}

}  // namespace
}  // namespace stempeluhr::admin

int main(int argc, char** argv) {
  using namespace stempeluhr::admin;
  CommandLine line;
  try {
    line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << kProgram << ": " << error.what() << "\n"
              << "Try \"" << kProgram << " --help\".\n";
    return 2;
  }
  try {
    return Run(line, argc > 2 && std::string(argv[1]) == "terminal" ? std::string(argv[1]) + " " + argv[2] : std::string(argv[1]));
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << error.what() << std::endl;
    return 1;
  }
}
