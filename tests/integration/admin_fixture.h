// What the tests of stempeluhr-admin share: the tool run as an operator
// runs it, against a fresh database on the private MariaDB server with the
// operator user's rights, and rows set up as the programs write them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "security/password_cipher.h"
#include "support/cgi_runner.h"
#include "support/child_process.h"
#include "support/test_database.h"

namespace stempeluhr::testing {

constexpr char kPasswordKey[] = "old-password-key";

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct AdminRun {
  int exit_code = -1;
  std::string out, err;
};

class AdminTest : public ::testing::Test {
 protected:
  // As deployed: the program's settings file with the web program's login,
  // and the operator's own file (mode 0600) with only its login.
  AdminTest() {
    config_ = dir_.Write("stempeluhr.conf", "password_key = " + std::string(kPasswordKey) +
                                                "\nsession_key = s\nhome_url = /\n"
                                                "time_zone = Europe/Berlin\n" +
                                                db_.SettingsText());
    const DBSettings login = db_.OperatorSettings();
    admin_config_ =
        dir_.Write("stempeluhr-admin.conf",
                   "db_user = " + login.user + "\ndb_password = " + login.password + "\n");
    ::chmod(admin_config_.c_str(), 0600);
  }

  // For a test of the export's other columns: no working-time marks (they
  // have tests of their own).
  void WithoutWorkingTimeRules() {
    config_ = dir_.Write("no-rules.conf", ReadFile(config_) + "working_time_rules = off\n");
  }

  // Runs the tool with `args`, `input` on standard input, the process zone
  // UTC (the firm's zone comes from the settings file), `config` (default
  // config_) as the program's settings file and admin_config_ as the
  // operator's.
  AdminRun Admin(std::vector<std::string> args, const std::string& input = "",
                 const std::string& config = "") {
    const std::string n = std::to_string(runs_++);
    const std::string in_path = dir_.Write("in" + n, input);
    const std::string out_path = dir_.path() + "/out" + n;
    const std::string err_path = dir_.path() + "/err" + n;
    args.insert(args.begin(), STEMPELUHR_ADMIN);
    std::vector<std::string> env = {"STEMPELUHR_CONFIG=" + (config.empty() ? config_ : config),
                                    "STEMPELUHR_ADMIN_CONFIG=" + admin_config_, "TZ=UTC",
                                    "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out_path), ReadFile(err_path)};
  }

  std::int64_t AddUser(const std::string& name, const std::string& state,
                       const std::string& last_time, const std::string& password = "pw") {
    db_.Execute(
        "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `MailAdress`, `CreateTime`) "
        "VALUES (?, ?, ?, ?, ?, now())",
        {name, password.empty() ? "" : Encrypt(password, kPasswordKey), state, last_time,
         name + "@example.org"});
    return std::stoll(db_.Value("SELECT `iduser` FROM `user` WHERE `Name` = ?", {name}));
  }

  std::int64_t AddPeriod(std::int64_t user, const std::string& in, const std::string& out = "",
                         std::int64_t mins = 0) {
    db_.Execute(
        "INSERT INTO `zeiten` (`iduser`, `inTime`, `ipInTime`, `mins`, `outTime`) "
        "VALUES (?, ?, '192.0.2.1', ?, ?)",
        {user, in, mins, out.empty() ? Param{} : Param{out}});
    // Set up as root, a closed period lands in the trail like any period
    // inserted closed; the tests start from periods as the clock left them.
    const std::int64_t id = std::stoll(db_.Value("SELECT max(`idzeiten`) FROM `zeiten`"));
    db_.Execute(
        "DELETE FROM `change_history` WHERE `tableName` = 'zeiten' AND `rowId` = ? "
        "AND `action` = 'insert'",
        {id});
    return id;
  }

  // Every row of the tables the tool may change, to show that a refusal
  // left them alone.
  std::vector<std::vector<std::string>> Snapshot() {
    auto rows = db_.Query("SELECT * FROM `user` ORDER BY `iduser`");
    for (auto& row : db_.Query("SELECT * FROM `zeiten` ORDER BY `idzeiten`")) rows.push_back(row);
    for (auto& row : db_.Query("SELECT * FROM `corrections`")) rows.push_back(row);
    return rows;
  }

  std::vector<std::vector<std::string>> Corrections() {
    return db_.Query(
        "SELECT `command`, `tableName`, `rowId`, IFNULL(`oldValue`, 'NULL'), "
        "IFNULL(`newValue`, 'NULL'), `osUser` <> '', `changedAt` IS NOT NULL "
        "FROM `corrections` ORDER BY `idcorrections`");
  }

  // "Meine Stunden" of `month`, reached through a login as `name`.
  std::string HoursPage(const std::string& name, const std::string& month) {
    const std::string clock =
        CgiPost(config_, "/welcome", FormBody({{"usertxt", name}, {"passtxt", "pw"}})).body;
    std::smatch match;
    static const std::regex kButton("href=\"hours\\?ID=([^\"&]+)\">Meine Stunden<");
    EXPECT_TRUE(std::regex_search(clock, match, kButton)) << clock;
    return CgiGet(config_, "/hours?ID=" + match.str(1) + "&Monat=" + month).body;
  }

  // Whether a login through the web program, with the given password key,
  // reaches the clock page.
  bool LogsIn(const std::string& name, const std::string& password,
              const std::string& password_key) {
    return LogsInWith(dir_.Write("web-" + std::to_string(runs_++) + ".conf",
                                 "password_key = " + password_key +
                                     "\nsession_key = s\nhome_url = /\n" + db_.SettingsText()),
                      name, password);
  }

  // The same with the web program reading `config`.
  bool LogsInWith(const std::string& config, const std::string& name, const std::string& password) {
    const std::string page =
        CgiPost(config, "/welcome", FormBody({{"usertxt", name}, {"passtxt", password}})).body;
    return page.find("<title>Kommen") != std::string::npos ||
           page.find("<title>Gehen") != std::string::npos;
  }

  TestDatabase db_;
  TempDir dir_;
  std::string config_, admin_config_;
  int runs_ = 0;
};

}  // namespace stempeluhr::testing
