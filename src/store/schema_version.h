// The database's schema version, as `stempeluhr-admin upgrade-db` records it
// in table `schema_version` (one row per upgrade step applied, the highest
// counts), and the version these programs need. The long-lived programs (a
// FastCGI worker, the mail process) check it once at start and refuse an
// older database; the CGI mode does not (a query per request). A newer
// database is accepted: upgrade steps only add tables, columns and indexes.
#pragma once

#include <stdexcept>
#include <string>

namespace stempeluhr {

class Connection;

// The version of sql/schema.sql and of the last step in sql/upgrades/.
inline constexpr int kSchemaVersion = 10;

// What an operator runs to bring an older database up to kSchemaVersion.
inline constexpr char kSchemaUpgradeCommand[] = "stempeluhr-admin upgrade-db";

// The highest version recorded; 0 when the table is missing or empty (a
// database made before versions were recorded). Throws the DatabaseError of
// any other failure, such as a login that may not read the table.
int ReadSchemaVersion(Connection& connection);

// The database answered, and it is older than this program (or its version
// cannot be read by this login); the message names the upgrade command.
class SchemaTooOld : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Returns when the database has kSchemaVersion or a later one. Throws
// SchemaTooOld when it is older or may not be read (1142), and the
// DatabaseError of a failure to reach it.
void RequireSchemaVersion(Connection& connection);

}  // namespace stempeluhr
