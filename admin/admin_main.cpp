// stempeluhr-admin: the operator's tool (see --help). Exit status 0 when the
// command did its work, 1 when it was refused or failed (nothing changed),
// 2 for a wrong command line. Messages are English, on standard error;
// listings and exports on standard output.
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "account_commands.h"
#include "admin_context.h"
#include "command_line.h"
#include "corrections.h"
#include "payroll_export.h"
#include "period_commands.h"
#include "secret_input.h"
#include "shell/settings.h"
#include "store/connection.h"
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

int Run(const CommandLine& line) {
  if (line.command == Command::kHelp) {
    std::cout << HelpText();
    return 0;
  }
  const Settings settings = Settings::Load(SettingsPath(std::getenv("STEMPELUHR_CONFIG")));
  UseTimeZone(settings);
  Connection connection(ReadDatabaseSettings(settings));
  AdminContext context{settings,          connection, std::cout, std::cerr, OperatingSystemUser(),
                       std::time(nullptr)};
  switch (line.command) {
    case Command::kHelp:
      break;
    case Command::kUsers:
      ListUsers(context);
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
    case Command::kSetPassword:
      SetPassword(context, line.name, NewSecret("password for " + line.name));
      break;
    case Command::kRekey:
      Rekey(context, NewSecret("password_key"));
      break;
    case Command::kExport:
      ExportMonth(context, line.year, line.month, line.out);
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
    return Run(line);
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << kProgram << ": " << error.what() << std::endl;
    return 1;
  }
}
