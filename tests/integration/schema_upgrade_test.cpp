// Schema versions against the private MariaDB server: stempeluhr-admin
// upgrade-db brings the first released schema (tests/fixtures/
// first_schema.sql, kept here since a clone may lack the history) and an
// empty database to exactly what sql/schema.sql makes, keeps the rows,
// survives a run that stopped half-way, refuses a newer database and a login
// without schema rights; the FastCGI worker and the mail process refuse an
// older database with the command to run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "store/schema_version.h"
#include "support/cgi_runner.h"
#include "support/child_process.h"
#include "support/fastcgi_client.h"
#include "support/test_database.h"
#include "upgrade_steps.h"

namespace stempeluhr::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

constexpr char kFirstSchema[] = STEMPELUHR_SOURCE_DIR "/tests/fixtures/first_schema.sql";

// What information_schema says of a database's tables, columns, indexes,
// constraints and triggers, in a fixed order; "?" is the database's name.
Rows Structure(TestDatabase& db) {
  static const char* const kQueries[] = {
      "SELECT 'table', TABLE_NAME, TABLE_TYPE, ENGINE, TABLE_COLLATION FROM "
      "information_schema.TABLES WHERE TABLE_SCHEMA = ? ORDER BY TABLE_NAME",
      "SELECT 'column', TABLE_NAME, ORDINAL_POSITION, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
      "COLUMN_DEFAULT, COLLATION_NAME, EXTRA FROM information_schema.COLUMNS "
      "WHERE TABLE_SCHEMA = ? ORDER BY TABLE_NAME, ORDINAL_POSITION",
      "SELECT 'index', TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX, COLUMN_NAME, NON_UNIQUE, SUB_PART, "
      "INDEX_TYPE FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = ? "
      "ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX",
      "SELECT 'constraint', TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_TYPE FROM "
      "information_schema.TABLE_CONSTRAINTS WHERE TABLE_SCHEMA = ? "
      "ORDER BY TABLE_NAME, CONSTRAINT_NAME",
      "SELECT 'check', TABLE_NAME, CONSTRAINT_NAME, CHECK_CLAUSE FROM "
      "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = ? "
      "ORDER BY TABLE_NAME, CONSTRAINT_NAME",
      "SELECT 'trigger', TRIGGER_NAME, EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING, "
      "ACTION_ORDER, ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = ? "
      "ORDER BY TRIGGER_NAME",
  };
  Rows all;
  for (const char* query : kQueries) {
    for (auto& row : db.Query(query, {db.name()})) all.push_back(std::move(row));
  }
  return all;
}

std::string Version(TestDatabase& db) {
  return db.Value("SELECT IFNULL(MAX(`version`), 0) FROM `schema_version`");
}

// The exit status of `pid` once it has ended; -1, after killing it, when it
// still runs after a bound that a refusing program never needs.
int ExitStatusOf(pid_t pid) {
  for (int waited = 0; waited < 1500; ++waited) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  WaitFor(pid);
  return -1;
}

class SchemaUpgradeTest : public ::testing::Test {
 protected:
  // The database that sql/schema.sql makes: what every upgrade must reach.
  SchemaUpgradeTest() : expected_(Structure(current_)) {}

  // stempeluhr-admin with the settings of `db` (the login's name there is
  // not used by upgrade-db) and `input` on standard input.
  ProgramRun Admin(TestDatabase& db, std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), STEMPELUHR_ADMIN);
    const std::string config = dir_.Write("admin-" + db.name() + ".conf", db.SettingsText());
    return RunProgram(args, {{"STEMPELUHR_CONFIG", config}}, input);
  }

  // The settings of the web program and the mail process on `db`.
  std::string ProgramConfig(const std::string& db_lines) {
    return dir_.Write("stempeluhr.conf",
                      db_lines +
                          "home_url = /\npassword_key = k\nsession_key = s\n"
                          "public_url = http://localhost/\nmail_from = a@example.org\n"
                          "mail_transport = file\nmail_dir = " +
                          dir_.path() + "\n");
  }

  // A FastCGI worker on a socket of its own (socket_), its standard error in
  // worker_log_.
  pid_t StartWorker(const std::string& config) {
    socket_ = dir_.path() + "/fcgi-" + std::to_string(workers_++) + ".sock";
    return Spawn({STEMPELUHR_CGI, "--listen", socket_}, {{"STEMPELUHR_CONFIG", config}}, "",
                 worker_log_);
  }

  TestDatabase current_;
  Rows expected_;
  TempDir dir_;
  std::string socket_;
  int workers_ = 0;
  std::string worker_log_ = dir_.path() + "/worker.log";
};

TEST_F(SchemaUpgradeTest, FirstReleaseAndEmptyDatabaseReachTheCurrentSchema) {
  static const struct {
    const char* what;
    const char* schema;  // empty: no tables
  } kCases[] = {{"first release", kFirstSchema}, {"empty database", ""}};
  const auto steps = admin::UpgradeSteps();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TestDatabase db(c.schema);
    Rows rows;
    if (*c.schema != '\0') {
      db.Execute(
          "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `MailAdress`, `CreateIP`, "
          "`CreateTime`) VALUES ('Anna', 'ABCD', 'K', '2026-11-03 08:00:00', 'anna@example.org', "
          "'192.0.2.1', '2026-10-01 09:00:00'), ('Bob', '', 'Z', NULL, '', NULL, NULL)");
      db.Execute(
          "INSERT INTO `zeiten` (`iduser`, `inTime`, `ipInTime`, `mins`, `outTime`) VALUES "
          "(1, '2026-11-02 08:00:00', '192.0.2.1', 480, '2026-11-02 16:00:00'), "
          "(1, '2026-11-03 08:00:00', '192.0.2.1', 0, NULL)");
      db.Execute(
          "INSERT INTO `jobs` (`inquirer`, `inqIP`, `inqTime`, `idUser`, `Action`, `Intervall`) "
          "VALUES ('stempeluhr', '192.0.2.1', '2026-10-01 09:00:00', 2, 'regmail', 0)");
    }
    auto first_rows = [&db] {
      // The first release's columns: the steps add others.
      Rows all = db.Query(
          "SELECT `iduser`, `Name`, `pwd`, `LastIn`, `LastTime`, `TotalTime`, `MailAdress`, "
          "`CreateIP`, `CreateTime`, `RegisterIP`, `RegisterTime` FROM `user` ORDER BY `iduser`");
      for (auto& row : db.Query("SELECT * FROM `zeiten` ORDER BY `idzeiten`")) all.push_back(row);
      for (auto& row : db.Query("SELECT `idjobs`, `inquirer`, `inqIP`, `inqTime`, `idUser`, "
                                "`Action`, `Intervall` FROM `jobs` ORDER BY `idjobs`")) {
        all.push_back(row);
      }
      return all;
    };
    if (*c.schema != '\0') rows = first_rows();

    const ProgramRun run = Admin(db, {"upgrade-db"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("records no schema version"), std::string::npos) << run.output;
    for (const auto& step : steps) {
      EXPECT_NE(run.output.find("Step " + std::string(step.name) + " ... done.\n"),
                std::string::npos)
          << run.output;
    }
    EXPECT_EQ(Structure(db), expected_);
    EXPECT_EQ(Version(db), Version(current_));
    EXPECT_EQ(Version(db), std::to_string(kSchemaVersion));
    EXPECT_EQ(first_rows(), rows);

    const ProgramRun again = Admin(db, {"upgrade-db"});
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(again.output, "Database " + db.name() + ": schema version " +
                                std::to_string(kSchemaVersion) + ", this program's " +
                                std::to_string(kSchemaVersion) + ".\nDatabase " + db.name() +
                                " is at schema version " + std::to_string(kSchemaVersion) +
                                "; nothing to do.\n");
    EXPECT_EQ(Structure(db), expected_);
  }
}

// A run that stopped after a step's statements but before its version was
// recorded (or a cluster node that lost the connection mid-step) leaves a
// step done but not recorded: each one must run again without harm.
TEST_F(SchemaUpgradeTest, EveryStepMayRunAgain) {
  for (const auto& step : admin::UpgradeSteps()) {
    SCOPED_TRACE(step.name);
    TestDatabase db(kFirstSchema);
    ASSERT_EQ(Admin(db, {"upgrade-db"}).exit_code, 0);
    db.Execute("DELETE FROM `schema_version` WHERE `version` >= ?", {std::int64_t{step.version}});
    const ProgramRun run = Admin(db, {"upgrade-db"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("Step " + std::string(step.name) + " ... done."), std::string::npos)
        << run.output;
    EXPECT_EQ(Structure(db), expected_);
    EXPECT_EQ(Version(db), std::to_string(kSchemaVersion));
  }
}

TEST_F(SchemaUpgradeTest, NewerDatabaseIsRefused) {
  current_.Execute("INSERT INTO `schema_version` VALUES (?, now())",
                   {std::int64_t{kSchemaVersion + 1}});
  const ProgramRun run = Admin(current_, {"upgrade-db"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "stempeluhr-admin: the database " + current_.name() +
                            " has schema version " + std::to_string(kSchemaVersion + 1) +
                            ", newer than this program's " + std::to_string(kSchemaVersion) +
                            ": use the stempeluhr-admin of that release\n");
  EXPECT_EQ(Structure(current_), expected_);
}

// The web program's and the operator's logins may not change the schema;
// --db-user names a login that may, its password read from standard input.
TEST_F(SchemaUpgradeTest, OnlyALoginWithSchemaRightsUpgrades) {
  current_.Execute("DELETE FROM `schema_version`");
  static const struct {
    const char* user;
    int exit_code;
    const char* output;
  } kCases[] = {
      {"stempeluhr", 1, "CREATE command denied to user 'stempeluhr'@'localhost'"},
      // The operator's login may not even read the version.
      {"stempeluhr_admin", 1, "SELECT command denied to user 'stempeluhr_admin'@'localhost'"},
      // root through the socket, as the operating-system user root: the
      // password it was given does not matter.
      {"root", 0, "is at schema version"},
  };
  const std::map<std::string, std::string> passwords = {
      {"stempeluhr", current_.AppSettings().password},
      {"stempeluhr_admin", current_.OperatorSettings().password},
      {"root", "anything"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.user);
    const ProgramRun run =
        Admin(current_, {"upgrade-db", "--db-user", c.user}, passwords.at(c.user) + "\n");
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
  }
  const ProgramRun no_password = Admin(current_, {"upgrade-db", "--db-user", "someone"});
  EXPECT_EQ(no_password.exit_code, 1);
  EXPECT_EQ(no_password.output, "stempeluhr-admin: no password given for database user someone\n");
}

TEST_F(SchemaUpgradeTest, WorkerAndMailerRefuseAnOlderDatabase) {
  const std::string kVersion = std::to_string(kSchemaVersion);
  const struct {
    const char* what;
    const char* change;  // run as root on the current schema
    std::string message;
  } kCases[] = {
      {"older", "DELETE FROM `schema_version`; INSERT INTO `schema_version` VALUES (3, now())",
       "the database has schema version 3, but this program needs version " + kVersion +
           ": run \"stempeluhr-admin upgrade-db\"\n"},
      {"no version", "DELETE FROM `schema_version`",
       "the database records no schema version, but this program needs version " + kVersion +
           ": run \"stempeluhr-admin upgrade-db\"\n"},
      {"no right to read it", "REVOKE SELECT ON `schema_version` FROM 'stempeluhr'@'localhost'",
       "run \"stempeluhr-admin upgrade-db\", then grant SELECT on schema_version "
       "(sql/grants.sql)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TestDatabase db;
    const std::string change = c.change;
    for (std::size_t start = 0; start < change.size();) {
      const std::size_t end = std::min(change.find("; ", start), change.size());
      db.Execute(change.substr(start, end - start));
      start = end + 2;
    }
    const std::string config = ProgramConfig(db.SettingsText());

    EXPECT_EQ(ExitStatusOf(StartWorker(config)), 1);
    const std::string worker_log = FileText(worker_log_);
    EXPECT_TRUE(worker_log.starts_with("stempeluhr: the database")) << worker_log;
    EXPECT_TRUE(worker_log.ends_with(c.message)) << worker_log;

    const ProgramRun mailer =
        RunProgram({STEMPELUHR_MAILER, "--once"}, {{"STEMPELUHR_CONFIG", config}});
    EXPECT_EQ(mailer.exit_code, 1);
    EXPECT_TRUE(mailer.output.starts_with("stempeluhr-mailer: the database")) << mailer.output;
    EXPECT_TRUE(mailer.output.ends_with(c.message)) << mailer.output;
  }
}

// A database that cannot be reached at the worker's start does not stop it
// (its supervisor would only start it again and again): it serves, and asks
// again before each request until the database answers.
TEST_F(SchemaUpgradeTest, WorkerAsksAgainUntilTheDatabaseAnswers) {
  const std::string unreachable = "db_host = localhost\ndb_socket = " + dir_.path() +
                                  "/no-server.sock\ndb_user = stempeluhr\ndb_password = x\n"
                                  "db_name = stempeluhr\n";
  const std::string config = ProgramConfig(unreachable);
  const pid_t worker = StartWorker(config);
  int fd = -1;
  for (int attempt = 0; attempt < 500 && fd < 0; ++attempt) {
    fd = ConnectUnixSocket(socket_);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(fd, 0);
  close(fd);
  const Environment not_found{{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/nothing"}};
  EXPECT_EQ(FastCgiRequest(socket_, not_found, "").status, 404);
  EXPECT_EQ(FastCgiRequest(socket_, not_found, "").status, 404);
  // Said once, not at every request.
  const std::string log = FileText(worker_log_);
  EXPECT_EQ(log,
            "stempeluhr: schema version not checked yet (Server connect failed.); asked "
            "again before the next request\n");

  // The settings now name a database that answers, with an older version.
  current_.Execute("DELETE FROM `schema_version`");
  current_.Execute("INSERT INTO `schema_version` VALUES (3, now())");
  ProgramConfig(current_.SettingsText());
  const CgiOutput cut = FastCgiRequest(socket_, not_found, "");
  EXPECT_EQ(cut.exit_code, -1);  // no answer: the worker ended
  EXPECT_EQ(ExitStatusOf(worker), 1);
  EXPECT_TRUE(
      FileText(worker_log_)
          .ends_with(
              "stempeluhr: the database has schema version 3, but this program needs version " +
              std::to_string(kSchemaVersion) + ": run \"stempeluhr-admin upgrade-db\"\n"))
      << FileText(worker_log_);
}

// The rights given on `db` to the logins at localhost, as (login, table,
// column or "*", right), with the logins named `web` and `office` shown as
// WEB and OFFICE.
Rows RightsAtLocalhost(TestDatabase& db, const std::string& web, const std::string& office) {
  const std::string grantee =
      "REPLACE(REPLACE(GRANTEE, CONCAT('''', ?, '''@'), 'OFFICE@'), CONCAT('''', ?, '''@'), "
      "'WEB@')";
  return db.Query(
      "SELECT " + grantee +
          " AS g, TABLE_NAME, '*', PRIVILEGE_TYPE FROM information_schema.TABLE_PRIVILEGES "
          "WHERE TABLE_SCHEMA = ? AND GRANTEE LIKE '%@''localhost''' UNION ALL SELECT " +
          grantee +
          ", TABLE_NAME, COLUMN_NAME, PRIVILEGE_TYPE FROM information_schema.COLUMN_PRIVILEGES "
          "WHERE TABLE_SCHEMA = ? AND GRANTEE LIKE '%@''localhost''' ORDER BY 1, 2, 3, 4",
      {office, web, db.name(), office, web, db.name()});
}

// setup-db, as the package runs it at installation: the schema that
// sql/schema.sql makes, the two logins the settings files name with their
// passwords, and exactly the rights the tests grant (sql/grants.sql); a
// second run changes nothing. One login for both is refused.
TEST_F(SchemaUpgradeTest, SetupDbMakesTheSchemaTheLoginsAndTheirRights) {
  TestDatabase db("");
  const std::string web = "w_" + db.name(), office = "o_" + db.name();
  // Logins belong to the server, not to the database: dropped here.
  struct DropLogins {
    TestDatabase& db;
    std::string accounts;
    ~DropLogins() {
      try {
        db.Execute("DROP USER IF EXISTS " + accounts);
      } catch (const std::exception&) {
      }
    }
  } drop{db, "'" + web + "'@'localhost', '" + office + "'@'localhost'"};
  std::string lines;
  std::istringstream in(db.SettingsText());
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("db_user")) line = "db_user = " + web;
    if (line.starts_with("db_password")) line = "db_password = 5eb0c1";
    lines += line + "\n";
  }
  const std::string config = ProgramConfig(lines);
  const auto setup = [&](const std::string& operator_user) {
    const std::string admin_config = dir_.Write(
        "stempeluhr-admin.conf", "db_user = " + operator_user + "\ndb_password = 0ff1ce\n");
    ::chmod(admin_config.c_str(), 0600);
    return RunProgram({STEMPELUHR_ADMIN, "setup-db"},
                      {{"STEMPELUHR_CONFIG", config}, {"STEMPELUHR_ADMIN_CONFIG", admin_config}});
  };

  const ProgramRun refused = setup(web);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("give the operator a login of its own"), std::string::npos)
      << refused.output;
  EXPECT_EQ(db.Value("SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = ?",
                     {db.name()}),
            "0");

  ProgramRun run = setup(office);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Structure(db), expected_);
  const Rows deployed = RightsAtLocalhost(current_, "stempeluhr", "stempeluhr_admin");
  ASSERT_GT(deployed.size(), 18u);  // both logins, every table of sql/grants.sql
  EXPECT_EQ(RightsAtLocalhost(db, web, office), deployed);
  DBSettings login = db.AppSettings();
  login.user = web;
  login.password = "5eb0c1";
  EXPECT_NO_THROW(Connection(login).Select("SELECT count(*) FROM `user`", {}));
  login.user = office;
  login.password = "0ff1ce";
  EXPECT_NO_THROW(Connection(login).Select("SELECT count(*) FROM `corrections`", {}));

  run = setup(office);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("nothing to do"), std::string::npos) << run.output;
  EXPECT_EQ(Structure(db), expected_);
}

}  // namespace
}  // namespace stempeluhr::testing
