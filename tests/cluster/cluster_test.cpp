// The web program against a three-node Galera cluster (scripts/galera-cluster.sh,
// started by the CTest fixture): a stream of logins and clock events over all
// three nodes, some for the same user on two nodes at once, with one node
// killed (kill -9) midway and started again. Afterwards every node must hold
// the same, consistent rows, every confirmation a user saw must have its row,
// and no request to a live node may have ended in the error page. Then two
// mail processes on two nodes over one queue: each job sent once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "security/password_cipher.h"
#include "store/connection.h"
#include "support/cgi_runner.h"
#include "support/child_process.h"

namespace stempeluhr {
namespace {

using testing::CgiGet;
using testing::CgiPost;
using testing::FileText;
using testing::FormBody;
using testing::RunProgram;
using testing::Spawn;
using testing::TempDir;
using testing::WaitFor;

constexpr int kNodes = 3;
constexpr int kUsers = 50;
constexpr int kRounds = 14;  // per user: a login and a clock event, or a pair
constexpr int kWorkers = 6;
constexpr int kKilledNode = 3;
constexpr char kPasswordKey[] = "cluster-test-password-key";

std::string GaleraDir() {
  const char* dir = std::getenv("STEMPELUHR_GALERA_DIR");
  if (dir == nullptr)
    throw std::runtime_error("STEMPELUHR_GALERA_DIR is not set: run through ctest");
  return dir;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string Port(int node) {
  return Trimmed(FileText(GaleraDir() + "/node" + std::to_string(node) + "/port"));
}

// Root on node `node` through its socket.
DBSettings RootOn(int node) {
  DBSettings settings;
  settings.host = "localhost";
  settings.user = "root";
  settings.socket = GaleraDir() + "/node" + std::to_string(node) + "/mysqld.sock";
  settings.name = "stempeluhr";
  return settings;
}

void Cluster(const std::string& command, int node) {
  const auto run = RunProgram({STEMPELUHR_SOURCE_DIR "/scripts/galera-cluster.sh", command,
                               std::to_string(node), GaleraDir()});
  if (run.exit_code != 0) throw std::runtime_error(command + " failed: " + run.output);
}

class ClusterTest : public ::testing::Test {
 protected:
  // The settings for requests that arrive at node `node`: that node first,
  // the others after it, as a web server beside each node would have them.
  std::string Config(int node, const std::string& extra = "") {
    std::string hosts;
    for (int i = 0; i < kNodes; ++i) {
      const int n = (node - 1 + i) % kNodes + 1;
      hosts += (hosts.empty() ? "" : ", ") + std::string("127.0.0.1:") + Port(n);
    }
    return dir_.Write("node" + std::to_string(node) + ".conf",
                      "db_host = " + hosts + "\ndb_user = stempeluhr\ndb_password = " +
                          Trimmed(FileText(GaleraDir() + "/app_password")) +
                          "\ndb_name = stempeluhr\ndb_connect_timeout = 2\ndb_timeout = 10\n"
                          "home_url = http://localhost/\npassword_key = " +
                          kPasswordKey + "\nsession_key = cluster-test-session-key\n" + extra);
  }

  TempDir dir_;
};

struct Tally {
  std::mutex mutex;
  std::map<std::string, int> kommen, gehen;  // confirmations seen, by user name
  int requests = 0;
  int errors_live = 0;  // error pages from requests to a node that was up
  int errors_down = 0;  // error pages while the node they went to was down
  std::vector<std::string> samples;
};

TEST_F(ClusterTest, ClockEventsStayConsistentWhileANodeDies) {
  {
    Connection root(RootOn(1));
    root.Execute("DELETE FROM `zeiten`", {});
    root.Execute("DELETE FROM `jobs`", {});
    root.Execute("DELETE FROM `user`", {});
    for (int u = 0; u < kUsers; ++u) {
      root.Execute(
          "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `TotalTime`, `MailAdress`, "
          "`CreateTime`) VALUES (?, ?, 'G', now(), 0, 'u@example.org', now())",
          {"user" + std::to_string(u), Encrypt("pw" + std::to_string(u), kPasswordKey)});
    }
  }
  std::vector<std::string> configs;
  for (int n = 1; n <= kNodes; ++n) configs.push_back(Config(n));

  std::atomic<bool> down{false};
  std::atomic<int> next_user{0};
  std::atomic<int> done_rounds{0};
  Tally tally;
  // The identifier of the clock button (the first on the clock page).
  const std::regex id_pattern("name=\"ID\" value=\"([0-9A-Za-z]+)\"");

  auto record = [&](int node, const testing::CgiOutput& page, const std::string& name,
                    bool node_down) {
    std::lock_guard lock(tally.mutex);
    ++tally.requests;
    if (page.status != 200) {
      (node == kKilledNode && node_down ? tally.errors_down : tally.errors_live)++;
      if (tally.samples.size() < 5) tally.samples.push_back(page.body.substr(0, 400));
      return;
    }
    if (page.body.find("Kommen gespeichert") != std::string::npos) ++tally.kommen[name];
    if (page.body.find("Gehen gespeichert") != std::string::npos) ++tally.gehen[name];
  };

  auto worker = [&](unsigned seed) {
    std::minstd_rand random(seed);
    for (int u; (u = next_user++) < kUsers * kRounds;) {
      const int user = u % kUsers;
      const std::string name = "user" + std::to_string(user);
      const int node = static_cast<int>(random() % kNodes) + 1;
      bool was_down = down;
      const auto login =
          CgiPost(configs[node - 1], "/welcome",
                  FormBody({{"usertxt", name}, {"passtxt", "pw" + std::to_string(user)}}),
                  {{"REMOTE_ADDR", "10.0.0." + std::to_string(node)}});
      record(node, login, "", was_down || down);
      std::smatch match;
      if (login.status != 200 || !std::regex_search(login.body, match, id_pattern)) continue;
      const std::string id = match[1];
      const auto clock = [&](int at) {
        const bool before = down;
        const auto page = CgiGet(configs[at - 1], "/settings?ID=" + id,
                                 {{"REMOTE_ADDR", "10.0.0." + std::to_string(at)}});
        record(at, page, name, before || down);
      };
      if (random() % 5 == 0) {
        // The same identifier on two nodes at once: one event, never two.
        const int other = node % kNodes + 1;
        std::thread twin([&] { clock(other); });
        clock(node);
        twin.join();
      } else {
        clock(node);
      }
      ++done_rounds;
    }
  };

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) workers.emplace_back(worker, 1000 + w);
  // Midway: node 3 dies without warning and comes back by IST.
  while (done_rounds < kUsers * kRounds / 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  down = true;
  Cluster("kill-node", kKilledNode);
  while (done_rounds < kUsers * kRounds / 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Cluster("start-node", kKilledNode);
  down = false;
  for (auto& w : workers) w.join();

  std::printf("requests %d, error pages: %d to live nodes, %d to the killed node while down\n",
              tally.requests, tally.errors_live, tally.errors_down);
  for (const auto& sample : tally.samples) std::printf("error page: %s\n", sample.c_str());
  EXPECT_EQ(tally.errors_live, 0);

  std::string checksum;
  for (int n = 1; n <= kNodes; ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    Connection root(RootOn(n));
    EXPECT_TRUE(root.Select("SELECT `iduser` FROM `zeiten` WHERE `outTime` IS NULL "
                            "GROUP BY `iduser` HAVING count(*) > 1",
                            {})
                    .empty());
    EXPECT_TRUE(root.Select("SELECT u.`iduser` FROM `user` u WHERE (u.`LastIn` = 'K') <> "
                            "EXISTS (SELECT 1 FROM `zeiten` z WHERE z.`iduser` = u.`iduser` "
                            "AND z.`outTime` IS NULL)",
                            {})
                    .empty());
    EXPECT_TRUE(root.Select("SELECT 1 FROM `zeiten` WHERE `outTime` < `inTime`", {}).empty());
    std::string sums;
    for (const auto& row : root.Select("CHECKSUM TABLE `user`, `zeiten`", {})) {
      sums += row.TextOrEmpty("Checksum") + " ";
    }
    if (n == 1) checksum = sums;
    EXPECT_EQ(sums, checksum);
    // Every confirmation has its row, and no row lacks its confirmation.
    for (const auto& row : root.Select(
             "SELECT u.`Name`, count(z.`idzeiten`) AS `periods`, count(z.`outTime`) AS `closed` "
             "FROM `user` u LEFT JOIN `zeiten` z ON z.`iduser` = u.`iduser` GROUP BY u.`iduser`",
             {})) {
      const std::string name = row.TextOrEmpty("Name");
      EXPECT_EQ(std::stoi(row.TextOrEmpty("periods")), tally.kommen[name]) << name;
      EXPECT_EQ(std::stoi(row.TextOrEmpty("closed")), tally.gehen[name]) << name;
    }
  }
}

TEST_F(ClusterTest, TwoMailersOnTwoNodesSendEachJobOnce) {
  constexpr int kJobs = 40;
  std::set<std::string> jobs;
  {
    Connection root(RootOn(1));
    root.Execute("DELETE FROM `zeiten`", {});
    root.Execute("DELETE FROM `jobs`", {});
    root.Execute("DELETE FROM `user`", {});
    for (int i = 0; i < kJobs; ++i) {
      const std::string name = "mailuser" + std::to_string(i);
      root.Execute(
          "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `MailAdress`, `CreateTime`) "
          "VALUES (?, 'ABCDEF', 'Z', now(), ?, now())",
          {name, name + "@example.org"});
      root.Execute(
          "INSERT INTO `jobs` (`inquirer`, `inqIP`, `inqTime`, `idUser`, `Action`, `Intervall`) "
          "SELECT 'stempeluhr', '127.0.0.1', now(), `iduser`, 'regmail', 0 FROM `user` "
          "WHERE `Name` = ?",
          {name});
    }
    for (const auto& row : root.Select("SELECT `idjobs` FROM `jobs`", {}))
      jobs.insert(row.TextOrEmpty("idjobs"));
  }
  // Both mailers write into one folder: a job sent twice is logged twice.
  const std::string outbox = dir_.path() + "/outbox";
  const std::string extra =
      "public_url = http://localhost/cgi-bin/stempeluhr.cgi/\n"
      "mail_from = stempeluhr@example.org\nmail_transport = file\n"
      "mail_dir = " +
      outbox + "\n";
  std::vector<pid_t> mailers;
  for (int node = 1; node <= 2; ++node) {
    mailers.push_back(Spawn({STEMPELUHR_MAILER, "--once"},
                            {{"STEMPELUHR_CONFIG", Config(node, extra)}}, "",
                            dir_.path() + "/mailer" + std::to_string(node) + ".log"));
  }
  // A pass may still end early on a conflict outside the claim and the
  // markings (it logs "database: ..." and leaves its remaining jobs due); a
  // later pass, as cron or the running process makes it, sends them. What
  // must never happen is a job sent twice.
  for (pid_t pid : mailers) WaitFor(pid);
  EXPECT_EQ(WaitFor(Spawn({STEMPELUHR_MAILER, "--once"}, {{"STEMPELUHR_CONFIG", Config(3, extra)}},
                          "", dir_.path() + "/mailer3.log")),
            0);

  std::multiset<std::string> sent;
  std::string logs;
  for (int node = 1; node <= 3; ++node) {
    const std::string log = FileText(dir_.path() + "/mailer" + std::to_string(node) + ".log");
    logs += log;
    const std::regex line("job ([0-9]+) regmail user [0-9]+: sent");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it) {
      sent.insert((*it)[1]);
    }
  }
  EXPECT_EQ(sent.size(), static_cast<std::size_t>(kJobs)) << logs;
  EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()), jobs) << logs;
  for (const auto& job : jobs) {
    EXPECT_FALSE(FileText(outbox + "/job-" + job + ".eml").empty()) << job;
  }
  for (int n = 1; n <= kNodes; ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    Connection root(RootOn(n));
    root.Execute("SET SESSION wsrep_sync_wait = 1", {});
    EXPECT_EQ(root.Select("SELECT count(*) AS `n` FROM `jobs` WHERE `sentTime` IS NOT NULL "
                          "AND `attempts` = 1",
                          {})[0]
                  .TextOrEmpty("n"),
              std::to_string(kJobs));
  }
}

// The trail's triggers run on the node that takes the change; the rows
// they write replicate like any other, so every node holds the same trail,
// each change once.
TEST_F(ClusterTest, TheTrailIsWrittenOnceAndReplicated) {
  Connection first(RootOn(1));
  first.Execute("DELETE FROM `change_history`", {});
  first.Execute(
      "INSERT INTO `zeiten` (`iduser`, `inTime`, `mins`, `outTime`) "
      "VALUES (424242, '2026-12-01 08:00:00', 480, '2026-12-01 16:00:00')",
      {});
  const auto id = first.Select("SELECT max(`idzeiten`) AS `id` FROM `zeiten`", {})
                      .at(0)
                      .TextOrEmpty("id");
  {
    Connection second(RootOn(2));
    // Reads and changes wait until the node has applied what came before.
    second.Execute("SET SESSION wsrep_sync_wait = 3", {});
    EXPECT_EQ(second.Execute("UPDATE `zeiten` SET `outTime` = '2026-12-01 15:00:00', `mins` = 420 "
                             "WHERE `idzeiten` = ?",
                             {id}),
              1u);
  }
  for (int n = 1; n <= kNodes; ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    Connection root(RootOn(n));
    root.Execute("SET SESSION wsrep_sync_wait = 1", {});
    std::vector<std::string> trail;
    for (const auto& row : root.Select(
             "SELECT `action`, `rowId`, IFNULL(`oldMins`, '-') AS `old`, `newMins` "
             "FROM `change_history` ORDER BY `changedAt`, `action`",
             {})) {
      trail.push_back(row.TextOrEmpty("action") + " " + row.TextOrEmpty("rowId") + " " +
                      row.TextOrEmpty("old") + " " + row.TextOrEmpty("newMins"));
    }
    EXPECT_EQ(trail, (std::vector<std::string>{"insert " + id + " - 480",
                                               "update " + id + " 480 420"}));
  }
  first.Execute("DELETE FROM `zeiten` WHERE `iduser` = 424242", {});
}

}  // namespace
}  // namespace stempeluhr
