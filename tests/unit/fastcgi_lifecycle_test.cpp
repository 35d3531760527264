// The life of the persistent mode's processes, without a database: settings
// read again when their file changes, the lifecycle signals, the request
// limit, and the supervisor replacing workers that end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/cgi_runner.h"
#include "support/fastcgi_client.h"

namespace stempeluhr::testing {
namespace {

const Environment kNotFound{{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/nothing"}};

// The process ids of the children of `pid`.
std::vector<pid_t> Children(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child; file >> child;) children.push_back(child);
  return children;
}

// The children once there are `count` of them (a replacement takes a moment).
std::vector<pid_t> ChildrenOnce(pid_t pid, std::size_t count) {
  std::vector<pid_t> children;
  for (int attempt = 0; attempt < 300; ++attempt) {
    children = Children(pid);
    if (children.size() == count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return children;
}

TEST(FastCgiLifecycle, SettingsFromTheProcessEnvironmentFollowTheirFile) {
  TempDir dir;
  const std::string config = dir.Write("s.conf", "home_url = /first/\n");
  FastCgiServer server(TemplatesDir(), {}, {{"STEMPELUHR_CONFIG", config}});
  EXPECT_NE(server.Request(kNotFound, "").body.find("href=\"/first/\""), std::string::npos);
  dir.Write("s.conf", "home_url = /second/\n");
  EXPECT_NE(server.Request(kNotFound, "").body.find("href=\"/second/\""), std::string::npos);
  // A request that names a settings file of its own gets that one.
  Environment named = kNotFound;
  named["STEMPELUHR_CONFIG"] = dir.Write("t.conf", "home_url = /third/\n");
  EXPECT_NE(server.Request(named, "").body.find("href=\"/third/\""), std::string::npos);
  // A broken file gives the error page; repaired, the worker serves again.
  dir.Write("s.conf", "home_url\n");
  const CgiOutput broken = server.Request(kNotFound, "");
  EXPECT_EQ(broken.status, 500);
  EXPECT_NE(broken.body.find("line 1: expected key = value"), std::string::npos) << broken.body;
  dir.Write("s.conf", "home_url = /fourth/\n");
  EXPECT_NE(server.Request(kNotFound, "").body.find("href=\"/fourth/\""), std::string::npos);
  // SIGHUP: read again, and the worker goes on serving.
  server.Signal(SIGHUP);
  EXPECT_NE(server.Request(kNotFound, "").body.find("href=\"/fourth/\""), std::string::npos);
  EXPECT_EQ(server.Signal(SIGTERM), 0);
}

TEST(FastCgiLifecycle, TermFinishesTheRequestInHand) {
  TempDir dir;
  FastCgiServer server(TemplatesDir(), {},
                       {{"STEMPELUHR_CONFIG", dir.Write("s.conf", "home_url = /\n")}});
  const std::string body = "usertxt=a&passtxt=b";
  const std::string request =
      EncodeFastCgiRequest({{"REQUEST_METHOD", "POST"},
                            {"PATH_INFO", "/nothing"},
                            {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
                            {"CONTENT_LENGTH", std::to_string(body.size())}},
                           body);
  const int fd = ConnectUnixSocket(server.socket());
  ASSERT_GE(fd, 0);
  // All but the end of the body: the worker is inside the request.
  const std::size_t first = request.size() - 12;
  ASSERT_EQ(write(fd, request.data(), first), static_cast<ssize_t>(first));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(server.pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(write(fd, request.data() + first, 12), 12);
  const CgiOutput answer = ReadFastCgiAnswer(fd);
  close(fd);
  EXPECT_EQ(answer.status_line, "Status: 404 Not Found");
  EXPECT_EQ(answer.exit_code, 0);
  EXPECT_EQ(server.Signal(SIGTERM), 0);  // had ended by itself
}

// A stop that comes while the library is still reading the parameters of a
// request it has accepted must not drop that request.
TEST(FastCgiLifecycle, TermWhileARequestIsBeingAcceptedFinishesIt) {
  TempDir dir;
  FastCgiServer server(TemplatesDir(), {},
                       {{"STEMPELUHR_CONFIG", dir.Write("s.conf", "home_url = /\n")}});
  const std::string request =
      EncodeFastCgiRequest({{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/nothing"}}, "");
  const int fd = ConnectUnixSocket(server.socket());
  ASSERT_GE(fd, 0);
  // BEGIN_REQUEST only (a header and a body of 8 bytes each): the worker has
  // accepted the connection and waits for the parameters.
  constexpr std::size_t kBeginRecord = 16;
  ASSERT_EQ(write(fd, request.data(), kBeginRecord), static_cast<ssize_t>(kBeginRecord));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(server.pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // A worker that ended meanwhile has closed the connection: the failure is
  // the missing answer, not a SIGPIPE of the test.
  const std::size_t rest = request.size() - kBeginRecord;
  ASSERT_EQ(send(fd, request.data() + kBeginRecord, rest, MSG_NOSIGNAL),
            static_cast<ssize_t>(rest));
  const CgiOutput answer = ReadFastCgiAnswer(fd);
  close(fd);
  EXPECT_EQ(answer.status_line, "Status: 404 Not Found");
  EXPECT_EQ(server.Signal(SIGTERM), 0);  // had ended by itself
}

// An idle worker ends at once on SIGTERM, also when the stop comes just as
// it enters accept().
TEST(FastCgiLifecycle, TermEndsAnIdleWorker) {
  TempDir dir;
  const std::string config = dir.Write("s.conf", "home_url = /\n");
  for (int i = 0; i < 20; ++i) {
    FastCgiServer server(TemplatesDir(), {}, {{"STEMPELUHR_CONFIG", config}});
    if (i % 2 == 1) {
      EXPECT_EQ(server.Request(kNotFound, "").status, 404);
    }
    EXPECT_EQ(server.Signal(SIGTERM), 0) << i;
  }
}

TEST(FastCgiLifecycle, SupervisorReplacesWorkersThatEnd) {
  TempDir dir;
  FastCgiServer server(TemplatesDir(), {"--workers", "2", "--max-requests", "3"},
                       {{"STEMPELUHR_CONFIG", dir.Write("s.conf", "home_url = /\n")}});
  const std::vector<pid_t> first = ChildrenOnce(server.pid(), 2);
  ASSERT_EQ(first.size(), 2u);
  // Ten requests over two workers of three requests each: at least two
  // workers reached their limit and were replaced; none was refused.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(server.Request(kNotFound, "").status, 404) << i;
  }
  std::vector<pid_t> now = ChildrenOnce(server.pid(), 2);
  ASSERT_EQ(now.size(), 2u);
  EXPECT_TRUE(now != first);

  // A crashed worker is replaced too, and requests go on being served. A
  // request that reaches a worker in the instant it dies is lost with it, as
  // with any crash: wait for the replacement before asking again.
  kill(now.front(), SIGKILL);
  for (int attempt = 0; attempt < 300; ++attempt) {
    const std::vector<pid_t> children = Children(server.pid());
    if (children.size() == 2 && std::count(children.begin(), children.end(), now.front()) == 0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(server.Request(kNotFound, "").status, 404) << i;
  const std::vector<pid_t> after = ChildrenOnce(server.pid(), 2);
  EXPECT_EQ(after.size(), 2u);
  EXPECT_EQ(std::count(after.begin(), after.end(), now.front()), 0);

  // SIGTERM ends the workers and then the supervisor.
  const std::vector<pid_t> last = after;
  EXPECT_EQ(server.Signal(SIGTERM), 0);
  for (pid_t worker : last) EXPECT_NE(kill(worker, 0), 0) << worker;
}

TEST(FastCgiLifecycle, CommandLineMistakesAreRefused) {
  // Not a listening socket on standard input and no --listen.
  const std::string program = STEMPELUHR_CGI;
  EXPECT_EQ(WEXITSTATUS(std::system((program + " --workers 2 </dev/null 2>/dev/null").c_str())), 2);
  EXPECT_EQ(WEXITSTATUS(std::system((program + " --listen /x.sock --bogus 1 2>/dev/null").c_str())),
            2);
  // Under a web server that passes the words of a query as arguments, the
  // program stays a CGI program.
  FILE* cgi = popen(("env -i GATEWAY_INTERFACE=CGI/1.1 REQUEST_METHOD=GET PATH_INFO=/x "
                     "STEMPELUHR_CONFIG=/nonexistent.conf " +
                     program + " word </dev/null")
                        .c_str(),
                    "r");
  ASSERT_NE(cgi, nullptr);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, cgi), nullptr);
  pclose(cgi);
  EXPECT_STREQ(line, "Status: 500 Internal Server Error\r\n");
}

}  // namespace
}  // namespace stempeluhr::testing
