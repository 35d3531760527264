// The schema files as the tools read them: how a step file is split into
// statements, the steps built into stempeluhr-admin against the version the
// programs need, and the deployment guide's grants against sql/grants.sql,
// which the test and local databases load.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "database_setup.h"
#include "sql_script.h"
#include "store/schema_version.h"
#include "upgrade_steps.h"

namespace stempeluhr::admin {
namespace {

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(STEMPELUHR_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SqlStatements, SplitsAsTheMariadbClientDoes) {
  static const struct {
    const char* script;
    std::vector<std::string> statements;
  } kCases[] = {
      {"", {}},
      {"-- only a comment\n\n", {}},
      {"SELECT 1;SELECT 2;", {"SELECT 1", "SELECT 2"}},
      {"SELECT 1;\n  SELECT 2", {"SELECT 1", "SELECT 2"}},  // the last needs no ";"
      {"-- head\nCREATE TABLE t (\n  a INT -- why a\n);\n", {"CREATE TABLE t (\n  a INT \n)"}},
      {"# hash comment\nSELECT 1; /* a ; */ SELECT 2;", {"SELECT 1", "SELECT 2"}},
      {"SELECT 1--1;", {"SELECT 1--1"}},  // arithmetic, not a comment
      {"SELECT ';', \"--\", `a;b`;", {"SELECT ';', \"--\", `a;b`"}},
      {"SELECT 'it''s;', 'a\\';b';", {"SELECT 'it''s;', 'a\\';b'"}},
      {"SELECT `a\\`;", {"SELECT `a\\`"}},  // no escapes in names
      {"DELIMITER $$\nCREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN\n"
       "  SET NEW.a = 1;\n  SET NEW.b = 2;\nEND$$\ndelimiter ;\nSELECT 1;",
       {"CREATE TRIGGER t BEFORE INSERT ON x FOR EACH ROW BEGIN\n  SET NEW.a = 1;\n"
        "  SET NEW.b = 2;\nEND",
        "SELECT 1"}},
      {"SELECT 'DELIMITER $$\n';", {"SELECT 'DELIMITER $$\n'"}},  // inside a text
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SqlStatements(c.script), c.statements) << c.script;
  }
}

TEST(UpgradeSteps, NumberedUpToTheVersionTheProgramsNeed) {
  const auto steps = UpgradeSteps();
  ASSERT_FALSE(steps.empty());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].version, static_cast<int>(i + 1)) << steps[i].name;
    EXPECT_FALSE(SqlStatements(steps[i].sql).empty()) << steps[i].name;
  }
  EXPECT_EQ(steps.back().version, kSchemaVersion);
  // The text built in is the file's.
  EXPECT_EQ(steps.front().sql,
            SourceFile("sql/upgrades/" + std::string(steps.front().name) + ".sql"));
}

// Every GRANT line of a text, each without its end of line.
std::multiset<std::string> GrantLines(const std::string& text) {
  std::multiset<std::string> grants;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("GRANT ")) grants.insert(line);
  }
  return grants;
}

TEST(Grants, TheDeploymentGuideGrantsWhatTheTestsGrant) {
  const auto script = GrantLines(SourceFile("sql/grants.sql"));
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(GrantLines(SourceFile("docs/deploy.md")), script);
  for (const std::string& grant : script) {
    EXPECT_EQ(grant.find("ALL"), std::string::npos) << grant;
    // The web program deletes only counted attempts; the operator's tool
    // also corrects and erases periods and accounts, which the trail's
    // triggers record.
    if (grant.find("`throttle_attempts`") == std::string::npos &&
        grant.find("'stempeluhr_admin'") == std::string::npos) {
      EXPECT_EQ(grant.find("DELETE"), std::string::npos) << grant;
    }
    // The trail is written by its triggers alone: both logins only read it.
    if (grant.find("`change_history`") != std::string::npos) {
      EXPECT_TRUE(grant.starts_with("GRANT SELECT ON ")) << grant;
    }
    EXPECT_EQ(grant.find("TRIGGER"), std::string::npos) << grant;
    EXPECT_EQ(grant.find(".*"), std::string::npos) << grant;
  }
}

// setup-db grants what the file grants, as built into the tool, for the
// logins the settings files name.
TEST(Grants, SetupDbGrantsTheFileForTheNamedLogins) {
  const std::string file = SourceFile("sql/grants.sql");
  EXPECT_EQ(GrantsText(), file);
  const auto statements = GrantStatements(file, "zeit_web", "zeit_office");
  const auto lines = GrantLines(file);
  ASSERT_EQ(statements.size(), lines.size());
  std::multiset<std::string> expected, granted;
  for (const std::string& statement : statements) {
    granted.insert(statement.substr(statement.find("GRANT ")));
  }
  for (std::string grant : lines) {
    grant.pop_back();  // the ";"
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"'stempeluhr_admin'@",
                                                                        "'zeit_office'@"},
                                   {"'stempeluhr'@", "'zeit_web'@"}}) {
      const std::size_t at = grant.find(from);
      if (at != std::string::npos) {
        grant.replace(at, from.size(), to);
        break;
      }
    }
    expected.insert(grant);
  }
  EXPECT_EQ(granted, expected);
}

TEST(SetupDb, RefusesNamesItCannotWriteIntoAStatement) {
  for (const char* name : {"stempeluhr", "zeit_2", "A"}) {
    EXPECT_NO_THROW(RequirePlainName("db_user", name)) << name;
  }
  for (const char* name : {"", "a-b", "a'b", "a`b", "a b", "ä"}) {
    EXPECT_THROW(RequirePlainName("db_user", name), Refusal) << name;
  }
  DBSettings program;
  program.user = "stempeluhr";
  program.password = "0a1b";
  program.name = "stempeluhr";
  DBSettings office = program;
  office.user = "stempeluhr_admin";
  office.password = "2c3d";
  EXPECT_NO_THROW(RequireUsableLogins(program, office));
  const struct {
    const char* password;
    const char* message;
  } kCases[] = {
      {"", "db_password of database user stempeluhr_admin is empty"},
      {"it's", "db_password of database user stempeluhr_admin holds a quote, a backslash or a "
               "control character; setup-db cannot pass it on (create that login by hand, "
               "docs/deploy.md)"},
      {"a\\b", "db_password of database user stempeluhr_admin holds a quote, a backslash or a "
                 "control character; setup-db cannot pass it on (create that login by hand, "
                 "docs/deploy.md)"},
  };
  for (const auto& c : kCases) {
    office.password = c.password;
    try {
      RequireUsableLogins(program, office);
      ADD_FAILURE() << c.password;
    } catch (const Refusal& refusal) {
      EXPECT_EQ(std::string(refusal.what()), c.message);
    }
  }
  office = program;
  EXPECT_THROW(RequireUsableLogins(program, office), Refusal);
}

}  // namespace
}  // namespace stempeluhr::admin
