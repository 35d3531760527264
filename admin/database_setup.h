// stempeluhr-admin setup-db: makes a database on this machine's MariaDB
// match the settings files, for a new installation (the Debian package runs
// it at install) and safely again on an existing one: the database, its
// schema brought to this release (upgrade_steps.h), the web program's and
// the operator's logins with the passwords of their settings files, and
// their rights table by table from sql/grants.sql, never ALL. Runs with a
// login that may create databases and users: the database's root through
// the local socket, or the one given with --db-user.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "admin_context.h"
#include "store/db_settings.h"

namespace stempeluhr::admin {

// The text of sql/grants.sql, built into the tool.
std::string_view GrantsText();

// The statements of `grants` (sql/grants.sql) for the logins `program_user`
// and `operator_user` instead of the file's 'stempeluhr' and
// 'stempeluhr_admin', each @'localhost'.
std::vector<std::string> GrantStatements(std::string_view grants, const std::string& program_user,
                                         const std::string& operator_user);

// Refusal unless `name` can stand between backquotes or quotes of a
// statement as it is: letters, digits and "_", at most 64 characters.
void RequirePlainName(const std::string& what, const std::string& name);

// Refusal for a database or login name, or a password, that setup-db cannot
// write into its statements, or one login for both programs.
void RequireUsableLogins(const DBSettings& program, const DBSettings& operator_login);

// `context.connection` is the administrative login, connected to the
// database `program.name` (CreateDatabase made it). Prints each step on
// context.out. Throws Refusal for names or passwords it cannot use, before
// anything is changed, and a failing statement's DatabaseError.
void SetUpDatabase(AdminContext& context, const DBSettings& program,
                   const DBSettings& operator_login);

// CREATE DATABASE IF NOT EXISTS, on a connection of the administrative
// login to any database.
void CreateDatabase(Connection& connection, const std::string& name);

}  // namespace stempeluhr::admin
