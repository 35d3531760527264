// stempeluhr-admin: the operator's tool (see --help). Exit status 0 when the
// command did its work, 1 when it was refused or failed (nothing changed),
// 2 for a wrong command line. Messages are English, on standard error;
// listings and exports on standard output.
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
#include "attempt_unlock.h"
#include "command_line.h"
#include "corrections.h"
#include "operator_text.h"
#include "payroll_export.h"
#include "period_commands.h"
#include "schema_upgrade.h"
#include "secret_input.h"
#include "security/screening.h"
#include "shell/settings.h"
#include "store/connection.h"
#include "store/database_error.h"
#include "store/db_settings.h"
#include "store/time_zone.h"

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

int Run(const CommandLine& line) {
  if (line.command == Command::kHelp) {
    std::cout << HelpText();
    return 0;
  }
  const Settings settings = Settings::Load(SettingsPath(std::getenv("STEMPELUHR_CONFIG")));
  UseTimeZone(settings);
  ReadMachineTimeZoneOnce();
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
      break;  // above: another login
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
    return Run(line);
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << error.what() << std::endl;
    return 1;
  }
}
