/*
 * Creates one database per test on the private server and removes it again. The constructor reads
 * both users' passwords from the server folder, connects as root through the socket to create a
 * uniquely named database, then keeps a second root connection whose default database is the new
 * one and runs the schema's statements on it. The default constructor then applies grants.sql
 * table by table and records each grant, so the destructor can revoke them before dropping the
 * database. Query, Value and Execute all use that root connection, and the settings methods
 * describe the same database for the two application users.
 */
#include "support/test_database.h"

#include <errno.h>  // program_invocation_short_name
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sql_script.h"

namespace stempeluhr::testing {
namespace {

constexpr char kAppUser[] = "stempeluhr";
constexpr char kOperatorUser[] = "stempeluhr_admin";
// String literals joined at compile time with the source folder the build defines, so the files
// are read from the source tree wherever the test runs.
constexpr char kSchemaFile[] = STEMPELUHR_SOURCE_DIR "/sql/schema.sql";
constexpr char kGrantsFile[] = STEMPELUHR_SOURCE_DIR "/sql/grants.sql";

std::string ReadFile(const std::string& path) {
  // Binary mode keeps every byte, carriage returns included; a file that cannot be opened throws
  // instead of reading as empty.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A password file's first line.
std::string ReadPassword(const std::string& path) {
  std::string password = ReadFile(path);
  // Only trailing line breaks are removed, so "secret\r\n" gives "secret"; line breaks inside the
  // file stay in the password.
  while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) {
    password.pop_back();
  }
  return password;
}

// One "key = value" line per field in a fixed order, each value written as it is with no quoting.
std::string SettingsLines(const DBSettings& settings) {
  return "db_host = " + settings.host + "\ndb_socket = " + settings.socket +
         "\ndb_user = " + settings.user + "\ndb_password = " + settings.password +
         "\ndb_name = " + settings.name + "\n";
}

// test_<program>_<pid>_<n>: unique across the test programs that share the
// server and across the databases of one program. MariaDB names are at most
// 64 characters.
std::string UniqueName() {
  // Static and atomic, so every TestDatabase made in this process gets a new number, even when
  // threads make them at once.
  static std::atomic<int> counter{0};
  std::string program;
  // At most 30 characters of the program name: lowercase letters and digits stay, uppercase ASCII
  // is lowered by adding 32, anything else becomes '_', so "Store-Test" gives "store_test". With
  // "test_", the pid and the counter this stays under 64.
  for (const char* c = program_invocation_short_name; *c != '\0' && program.size() < 30; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
    program += plain ? *c : (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c + 32) : '_';
  }
  return "test_" + program + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

}  // namespace

std::string TestDatabase::Dir() {
  const char* dir = std::getenv("STEMPELUHR_TEST_DB_DIR");
  // An empty value is treated the same as an unset one.
  if (dir == nullptr || *dir == '\0') {
    throw std::runtime_error(
        "STEMPELUHR_TEST_DB_DIR is not set: run integration tests through ctest, which starts "
        "the private MariaDB server");
  }
  return dir;
}

// Delegates to the schema constructor, so the tables exist before the grants that name them are
// given.
TestDatabase::TestDatabase() : TestDatabase(kSchemaFile) { GrantAsDeployed(); }

// dir_ is initialised first, so Dir() throws before any database is created or any password file
// read.
TestDatabase::TestDatabase(const std::string& schema_path) : dir_(Dir()), name_(UniqueName()) {
  app_password_ = ReadPassword(dir_ + "/app_password");
  operator_password_ = ReadPassword(dir_ + "/admin_password");

  // Through the client library rather than the mariadb command: starting a
  // process per test costs more than the statements themselves.
  DBSettings root = AppSettings();
  // Root has no password here; it reaches the server over the socket that AppSettings names.
  root.user = "root";
  root.password.clear();
  // The new database does not exist yet, so the first connection opens the server's own database.
  root.name = "mysql";
  {
    // Scoped so this connection closes before root_ is opened.
    Connection server(root);
    server.Execute(
        "CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci", {});
  }
  // root_ uses the new database as its default, so unqualified table names in the schema and
  // grants refer to it.
  root.name = name_;
  root_ = std::make_unique<Connection>(root);
  // An empty path leaves the database with no tables.
  if (!schema_path.empty()) {
    for (const std::string& statement : admin::SqlStatements(ReadFile(schema_path))) {
      root_->Execute(statement, {});
    }
  }
}

void TestDatabase::GrantAsDeployed() {
  // "GRANT <rights> ON `table` TO 'user'@'localhost'": the table is one of
  // this database (the connection's), the host each one the server's users
  // have.
  for (std::string grant : admin::SqlStatements(ReadFile(kGrantsFile))) {
    // Statements can begin with spaces or newlines left over from splitting; removing them lets
    // the "GRANT " check see the first word.
    grant.erase(0, grant.find_first_not_of(" \n"));
    const std::size_t on = grant.find(" ON `");
    const std::size_t at = grant.rfind("'@'localhost'");
    if (!grant.starts_with("GRANT ") || on == std::string::npos || at == std::string::npos) {
      throw std::runtime_error("unexpected line in sql/grants.sql: " + grant);
    }
    // For "GRANT SELECT ON `jobs` TO 'stempeluhr'@'localhost'", on+4 is the backtick and at+3 is
    // just after "'@'", so target is "`jobs` TO 'stempeluhr'@'" and only the host is left to
    // append.
    const std::string target = grant.substr(on + 4, at + 3 - (on + 4));  // "`t` TO 'u'@'"
    // Each grant is given twice, once for each of these two hosts.
    for (const char* host : {"localhost", "127.0.0.1"}) {
      const std::string granted = target + host + "'";
      // The prefix up to on+4 is "GRANT <rights> ON " including its trailing space.
      root_->Execute(grant.substr(0, on + 4) + granted, {});
      // Recorded only after Execute succeeded, so the destructor revokes only what was given.
      granted_.push_back(granted);
    }
  }
}

TestDatabase::~TestDatabase() {
  // Grants outlive their database: take them back first.
  for (const std::string& granted : granted_) {
    // Splits "`t` TO 'u'@'h'" into the table part and the account part for the REVOKE.
    const std::size_t to = granted.find(" TO ");
    // Each revoke is tried on its own; a failure is ignored and the loop goes on to the next
    // grant.
    try {
      root_->Execute(
          "REVOKE ALL PRIVILEGES ON " + granted.substr(0, to) + " FROM " + granted.substr(to + 4),
          {});
    } catch (const std::exception&) {
      // Taken back by the test itself.
    }
  }
  // A destructor must not throw, so a failed drop is only reported on standard error.
  try {
    root_->Execute("DROP DATABASE IF EXISTS `" + name_ + "`", {});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot drop test database %s: %s\n", name_.c_str(), e.what());
  }
}

DBSettings TestDatabase::AppSettings() const {
  DBSettings settings;
  settings.host = "localhost";
  settings.user = kAppUser;
  settings.password = app_password_;
  settings.name = name_;
  settings.socket = dir_ + "/mysqld.sock";
  return settings;
}

DBSettings TestDatabase::OperatorSettings() const {
  // Same host, socket and database as the application user; only the login differs.
  DBSettings settings = AppSettings();
  settings.user = kOperatorUser;
  settings.password = operator_password_;
  return settings;
}

std::string TestDatabase::SettingsText() const { return SettingsLines(AppSettings()); }

std::string TestDatabase::OperatorSettingsText() const { return SettingsLines(OperatorSettings()); }

std::vector<std::vector<std::string>> TestDatabase::Query(std::string_view sql,
                                                          const std::vector<Param>& params) {
  std::vector<std::vector<std::string>> rows;
  for (const Row& row : root_->Select(sql, params)) {
    std::vector<std::string>& out = rows.emplace_back();
    // SQL NULL becomes the text "NULL", so it cannot be told apart from a stored string "NULL".
    for (const auto& value : row.values) out.push_back(value.value_or("NULL"));
  }
  return rows;
}

std::string TestDatabase::Value(std::string_view sql, const std::vector<Param>& params) {
  const auto rows = Query(sql, params);
  // Throws both when there are no rows and when the first row has no columns.
  if (rows.empty() || rows.front().empty()) {
    throw std::runtime_error("no row for: " + std::string(sql));
  }
  return rows.front().front();
}

std::uint64_t TestDatabase::Execute(std::string_view sql, const std::vector<Param>& params) {
  return root_->Execute(sql, params);
}

}  // namespace stempeluhr::testing
