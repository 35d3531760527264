/*
 * Prepares a MariaDB database for the two programs. It checks every name and password that will be
 * pasted into statement text, then brings the schema up through UpgradeSchema. It creates or
 * re-passwords both logins and runs the grant statements, rewritten for the configured login
 * names.
 */
#include "database_setup.h"

#include <ostream>

#include "schema_upgrade.h"
#include "sql_script.h"
#include "store/connection.h"
#include "upgrade_steps.h"

namespace stempeluhr::admin {
namespace {

// MariaDB takes no placeholder in CREATE USER and GRANT, so names and
// passwords are written into the statement: only ones that need no quoting
// rules are taken (the package makes hex passwords).
void RequirePlainPassword(const std::string& user, const std::string& password) {
  if (password.empty()) throw Refusal("db_password of database user " + user + " is empty");
  for (const char c : password) {
    // The unsigned test catches tab, newline and the other C0 controls; bytes 0x80 and above pass,
    // so a UTF-8 password is allowed.
    if (c == '\'' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      throw Refusal("db_password of database user " + user +
                    " holds a quote, a backslash or a control character; setup-db cannot "
                    "pass it on (create that login by hand, docs/deploy.md)");
    }
  }
}

// The login exists afterwards with the password its settings file names,
// also when it existed before with another one.
void MakeLogin(AdminContext& context, const DBSettings& login) {
  const std::string account = "'" + login.user + "'@'localhost'";
  context.connection.Execute("CREATE USER IF NOT EXISTS " + account, {});
  // CREATE USER IF NOT EXISTS leaves an existing login's password as it was; this ALTER USER sets
  // it in both cases.
  context.connection.Execute(
      "ALTER USER " + account + " IDENTIFIED BY '" + login.password + "'", {});
  context.out << "Database user " << login.user << "@localhost: password of its settings file.\n";
}

}  // namespace

void RequirePlainName(const std::string& what, const std::string& name) {
  // An empty name or one over 64 bytes fails at once; the loop only ever clears `plain`, so one
  // character outside ASCII letters, digits and "_" refuses the name, e.g. "time-clock".
  bool plain = !name.empty() && name.size() <= 64;
  for (const char c : name) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '_');
  }
  if (!plain) {
    throw Refusal(what + " \"" + name +
                  "\" is not a plain name (letters, digits, _); setup-db cannot use it");
  }
}

std::vector<std::string> GrantStatements(std::string_view grants, const std::string& program_user,
                                         const std::string& operator_user) {
  std::vector<std::string> statements;
  for (std::string statement : SqlStatements(grants)) {
    // The operator's account is tried first and the loop stops at the first match, so at most one
    // grantee per statement is renamed; a statement naming neither is kept as it is.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                       "'stempeluhr_admin'@", "'" + operator_user + "'@"},
                                   {"'stempeluhr'@", "'" + program_user + "'@"}}) {
      // Only the last " TO " counts, and the replacement starts after its four characters: with
      // program_user "clock", "GRANT SELECT ON t TO 'stempeluhr'@'localhost'" becomes "... TO
      // 'clock'@'localhost'".
      const std::size_t at = statement.rfind(" TO " + from);
      if (at != std::string::npos) {
        statement.replace(at + 4, from.size(), to);
        break;
      }
    }
    statements.push_back(statement);
  }
  return statements;
}

void CreateDatabase(Connection& connection, const std::string& name) {
  RequirePlainName("db_name", name);
  connection.Execute("CREATE DATABASE IF NOT EXISTS `" + name +
                         "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci",
                     {});
}

void RequireUsableLogins(const DBSettings& program, const DBSettings& operator_login) {
  RequirePlainName("db_name", program.name);
  RequirePlainName("db_user", program.user);
  RequirePlainName("the operator's db_user", operator_login.user);
  // With one login for both, the grants of both programs would land on that single account.
  if (program.user == operator_login.user) {
    throw Refusal("the operator's settings file names the web program's login " + program.user +
                  "; give the operator a login of its own (db_user in stempeluhr-admin.conf)");
  }
  RequirePlainPassword(program.user, program.password);
  RequirePlainPassword(operator_login.user, operator_login.password);
}

void SetUpDatabase(AdminContext& context, const DBSettings& program,
                   const DBSettings& operator_login) {
  RequireUsableLogins(program, operator_login);

  // Runs only after every check, so a refusal leaves the database untouched; the schema comes
  // first so the tables the grants name exist when they run.
  UpgradeSchema(context, program.name, UpgradeSteps());
  MakeLogin(context, program);
  MakeLogin(context, operator_login);
  const auto grants = GrantStatements(GrantsText(), program.user, operator_login.user);
  for (const std::string& grant : grants) context.connection.Execute(grant, {});
  context.out << "Granted the rights of sql/grants.sql (" << grants.size()
              << " statements) on database " << program.name << ".\n";
}

}  // namespace stempeluhr::admin
