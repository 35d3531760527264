/*
 * Runs each upgrade step newer than the database's recorded version, statement by statement, and
 * records the step's version right after its last statement. Progress goes to context.out. The
 * newest version is taken from the last step, so the steps are read as rising in version.
 */
#include "schema_upgrade.h"

#include <ostream>

#include "sql_script.h"
#include "store/connection.h"
#include "store/schema_version.h"

namespace stempeluhr::admin {
namespace {

// IGNORE: a second upgrade-db running at the same moment may have recorded
// the step first.
constexpr char kRecordVersion[] =
    "INSERT IGNORE INTO `schema_version` (`version`, `appliedAt`) VALUES (?, now())";

}  // namespace

void UpgradeSchema(AdminContext& context, const std::string& database_name,
                   std::span<const UpgradeStep> steps) {
  // An empty step list gives newest 0, so any recorded version above 0 is refused.
  const int newest = steps.empty() ? 0 : steps.back().version;
  const int version = ReadSchemaVersion(context.connection);
  if (version > newest) {
    throw Refusal("the database " + database_name + " has schema version " +
                  std::to_string(version) + ", newer than this program's " +
                  std::to_string(newest) + ": use the stempeluhr-admin of that release");
  }
  if (version == 0) {
    context.out << "Database " << database_name
                << " records no schema version: every step runs, and what a step finds "
                   "done already stays as it is.\n";
  } else {
    context.out << "Database " << database_name << ": schema version " << version
                << ", this program's " << newest << ".\n";
  }
  int done = 0;
  for (const UpgradeStep& step : steps) {
    // Example: recorded version 3 with steps 1 to 5 runs only 4 and 5; version 0 runs every step.
    if (step.version <= version) continue;
    context.out << "Step " << step.name << " ..." << std::flush;
    for (const std::string& statement : SqlStatements(step.sql)) {
      context.connection.Execute(statement, {});
    }
    context.connection.Execute(kRecordVersion, {std::int64_t{step.version}});
    context.out << " done.\n";
    ++done;
  }
  context.out << "Database " << database_name << " is at schema version " << newest
              << (done == 0 ? "; nothing to do.\n" : ".\n");
  // The rights reminder is printed only when at least one step ran.
  if (done > 0) {
    context.out << "A table that is new needs its rights: load sql/grants.sql again "
                   "(docs/deploy.md).\n";
  }
}

}  // namespace stempeluhr::admin
