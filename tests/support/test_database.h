// A fresh database on the private MariaDB server for one test: created with
// the schema of sql/schema.sql under a unique name, open to the application
// user 'stempeluhr' and the operator user 'stempeluhr_admin' with exactly the
// rights of sql/grants.sql (table by table, as in production), and dropped
// when the object goes away. The server is the one the CTest fixture
// starts in $STEMPELUHR_TEST_DB_DIR (scripts/private-mariadb.sh); root reaches
// it through the socket as the operating-system user root.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/connection.h"

namespace stempeluhr::testing {

class TestDatabase {
 public:
  // Throws std::runtime_error when STEMPELUHR_TEST_DB_DIR is not set or the
  // database cannot be made.
  TestDatabase();
  // With the tables of another schema file (`schema_path` empty: none at
  // all) and no rights for the two users yet: for tests of the upgrade
  // steps. GrantAsDeployed() gives them once the tables exist.
  explicit TestDatabase(const std::string& schema_path);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // The server's folder: STEMPELUHR_TEST_DB_DIR.
  static std::string Dir();

  // Gives the rights of sql/grants.sql on this database; throws when a
  // table named there does not exist.
  void GrantAsDeployed();

  const std::string& name() const { return name_; }

  // Connection settings of the application user on this database.
  DBSettings AppSettings() const;
  // Those of the operator user 'stempeluhr_admin' (stempeluhr-admin), with
  // the rights docs/deploy.md gives it.
  DBSettings OperatorSettings() const;
  // The db_* lines of a settings file for the CGI program (db_host
  // localhost, db_socket, db_user stempeluhr, db_password, db_name).
  std::string SettingsText() const;
  // The same lines for the operator user.
  std::string OperatorSettingsText() const;

  // As root on this database: every row, every value as text, SQL NULL as
  // "NULL" (as the mariadb client shows it).
  std::vector<std::vector<std::string>> Query(std::string_view sql,
                                              const std::vector<Param>& params = {});
  // The first value of the first row, "NULL" for SQL NULL; throws
  // std::runtime_error when there is no row.
  std::string Value(std::string_view sql, const std::vector<Param>& params = {});
  // As root on this database, for setting up rows; returns the changed rows.
  std::uint64_t Execute(std::string_view sql, const std::vector<Param>& params = {});

 private:
  std::string dir_;
  std::string name_;
  std::string app_password_;
  std::string operator_password_;
  std::unique_ptr<Connection> root_;
  // "`table` TO 'user'@'host'" of every grant given, to take it back.
  std::vector<std::string> granted_;
};

}  // namespace stempeluhr::testing
