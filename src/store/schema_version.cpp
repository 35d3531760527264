#include "store/schema_version.h"

#include <string>
#include <vector>

#include "store/connection.h"
#include "store/database_error.h"

namespace stempeluhr {
namespace {

// Server: the table does not exist (a database made before versions were
// recorded), or this login has no right on it (for a login with rights on
// single tables, also what a missing table looks like).
constexpr unsigned kErrorNoSuchTable = 1146;
constexpr unsigned kErrorTableAccessDenied = 1142;

constexpr char kSelectSchemaVersion[] =
    "SELECT IFNULL(MAX(`version`), 0) AS `version` FROM `schema_version`";

std::string RunUpgrade() { return std::string(": run \"") + kSchemaUpgradeCommand + "\""; }

}  // namespace

int ReadSchemaVersion(Connection& connection) {
  try {
    const std::vector<Row> rows = connection.Select(kSelectSchemaVersion, {});
    return rows.empty() ? 0 : std::stoi(rows.front().TextOrEmpty("version"));
  } catch (const DatabaseError& error) {
    if (error.number() == kErrorNoSuchTable) return 0;
    throw;
  }
}

void RequireSchemaVersion(Connection& connection) {
  const std::string needed = "this program needs version " + std::to_string(kSchemaVersion);
  int version = 0;
  try {
    version = ReadSchemaVersion(connection);
  } catch (const DatabaseError& error) {
    if (error.number() != kErrorTableAccessDenied) throw;
    throw SchemaTooOld("the database's schema version cannot be read by this login (" +
                       std::string(error.what()) + "), and " + needed + RunUpgrade() +
                       ", then grant SELECT on schema_version (sql/grants.sql)");
  }
  if (version >= kSchemaVersion) return;
  if (version == 0) {
    throw SchemaTooOld("the database records no schema version, but " + needed + RunUpgrade());
  }
  throw SchemaTooOld("the database has schema version " + std::to_string(version) + ", but " +
                     needed + RunUpgrade());
}

}  // namespace stempeluhr
