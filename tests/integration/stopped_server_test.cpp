// A database server that stops answering (held by SIGSTOP, as a hung server
// or a network that drops packets looks to a client): every wait of the
// store is bounded by db_connect_timeout and db_timeout, the web program
// ends in its error page, and the mail process leaves the job for a later
// pass. Runs against a server of its own (see tests/CMakeLists.txt), since
// stopping the shared one would hold every other test.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "store/connection.h"
#include "store/database_error.h"
#include "support/cgi_runner.h"
#include "support/child_process.h"
#include "support/test_database.h"

namespace stempeluhr {
namespace {

using testing::CgiPost;
using testing::FileText;
using testing::FormBody;
using testing::RunProgram;
using testing::TempDir;
using testing::TestDatabase;

constexpr unsigned kConnectTimeout = 1;
constexpr unsigned kTimeout = 2;
// A bounded wait ends well within this; an unbounded one would hang the test
// until CTest's own timeout.
constexpr auto kBound = std::chrono::seconds(15);

// The server is stopped while the object lives and always continued when it
// goes away, also when an assertion ends the test early.
class StoppedServer {
 public:
  StoppedServer() : pid_(std::stoi(FileText(TestDatabase::Dir() + "/mysqld.pid"))) {
    if (kill(pid_, SIGSTOP) != 0) throw std::runtime_error("cannot stop the test server");
    // kill() returns before every thread of the server has stopped; one that
    // still runs may answer the next statement.
    for (int i = 0; i < 200 && !AllThreadsStopped(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!AllThreadsStopped()) throw std::runtime_error("the test server did not stop");
  }
  ~StoppedServer() { kill(pid_, SIGCONT); }
  StoppedServer(const StoppedServer&) = delete;
  StoppedServer& operator=(const StoppedServer&) = delete;

 private:
  // The state letter of /proc/PID/task/TID/stat follows the name, which is in
  // parentheses: "T" once a thread is stopped.
  bool AllThreadsStopped() const {
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid_) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      const std::string stat = FileText(task.path().string() + "/stat");
      const auto name_end = stat.rfind(')');
      if (name_end == std::string::npos || stat.compare(name_end, 3, ") T") != 0) return false;
    }
    return !error;
  }

  pid_t pid_;
};

using Clock = std::chrono::steady_clock;

class StoppedServerTest : public ::testing::Test {
 protected:
  DBSettings Bounded() const {
    DBSettings settings = db_.AppSettings();
    settings.connect_timeout = kConnectTimeout;
    settings.timeout = kTimeout;
    return settings;
  }

  std::string Config() const {
    return dir_.Write("stempeluhr.conf",
                      db_.SettingsText() +
                          "db_connect_timeout = " + std::to_string(kConnectTimeout) +
                          "\ndb_timeout = " + std::to_string(kTimeout) +
                          "\nhome_url = http://localhost/\n"
                          "password_key = stopped-server-password-key\n"
                          "session_key = stopped-server-session-key\n"
                          "public_url = http://localhost/cgi-bin/stempeluhr.cgi/\n"
                          "mail_from = stempeluhr@example.org\n"
                          "mail_transport = file\n"
                          "mail_dir = " +
                          dir_.path() + "/mails\n");
  }

  TestDatabase db_;
  TempDir dir_;
};

TEST_F(StoppedServerTest, StoreWaitsEndWithTheirErrorNumbers) {
  Connection open(Bounded());  // connected before the server stops
  StoppedServer stopped;

  const auto started = Clock::now();
  try {
    open.Select("SELECT 1", {});
    ADD_FAILURE() << "a statement on a stopped server returned";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.number(), kErrorServerLost) << e.what();
    EXPECT_STREQ(e.what(), "Error executing query: Lost connection to server during query");
  }
  EXPECT_LT(Clock::now() - started, kBound);

  const auto connecting = Clock::now();
  try {
    Connection fresh(Bounded());
    ADD_FAILURE() << "connected to a stopped server";
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "Server connect failed.");
    EXPECT_NE(e.number(), 0u);
  }
  EXPECT_LT(Clock::now() - connecting, kBound);
}

TEST_F(StoppedServerTest, RequestEndsInTheErrorPage) {
  const std::string config = Config();
  StoppedServer stopped;
  const auto started = Clock::now();
  const auto page =
      CgiPost(config, "/welcome", FormBody({{"usertxt", "Anna"}, {"passtxt", "geheim"}}));
  EXPECT_LT(Clock::now() - started, kBound);
  EXPECT_EQ(page.status, 500);
  EXPECT_NE(page.body.find("Server connect failed."), std::string::npos) << page.body;
}

TEST_F(StoppedServerTest, MailProcessLeavesTheJobForALaterPass) {
  const std::string config = Config();
  std::filesystem::create_directory(dir_.path() + "/mails");
  db_.Execute(
      "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `MailAdress`, `CreateTime`) "
      "VALUES ('Anna', 'ABCDEF', 'Z', now(), 'anna@example.com', now())");
  db_.Execute(
      "INSERT INTO `jobs` (`inquirer`, `inqIP`, `inqTime`, `idUser`, `Action`, `Intervall`) "
      "SELECT 'stempeluhr', '127.0.0.1', now(), `iduser`, 'regmail', 0 FROM `user`");
  const std::map<std::string, std::string> env = {{"STEMPELUHR_CONFIG", config}};
  {
    StoppedServer stopped;
    const auto started = Clock::now();
    const auto run = RunProgram({STEMPELUHR_MAILER, "--once"}, env);
    EXPECT_LT(Clock::now() - started, kBound);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("database: Server connect failed."), std::string::npos) << run.output;
  }
  EXPECT_EQ(db_.Value("SELECT count(*) FROM `jobs` WHERE `sentTime` IS NULL"), "1");
  const auto run = RunProgram({STEMPELUHR_MAILER, "--once"}, env);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(db_.Value("SELECT count(*) FROM `jobs` WHERE `sentTime` IS NOT NULL"), "1");
}

}  // namespace
}  // namespace stempeluhr
