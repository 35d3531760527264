#include "server/fastcgi_server.h"

#include <fcgiapp.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "server/fcgi_library.h"
#include "server/schema_gate.h"
#include "server/worker.h"
#include "shell/answer.h"
#include "shell/cgi_input.h"

namespace stempeluhr {
namespace {

// Signal handlers can only leave flags; the serving loop reads them.
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t reload_requested = 0;

void OnStop(int) { stop_requested = 1; }
void OnReload(int) { reload_requested = 1; }

// SIGTERM and SIGINT are blocked except while the worker waits for a
// connection (see ServeFastCgi), so their handler never runs while a request
// is in hand, and never ends the process: it only asks the loop to stop.
void InstallSignalHandlers(sigset_t& stop_signals) {
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnReload;
  sigaction(SIGHUP, &action, nullptr);
  // A client that went away must not end the process: the write fails instead.
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
}

// The waiting set of one worker, closed when the worker ends.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void ServeOne(const FcgiLibrary& fcgi, Worker& worker, FCGX_Request& request) {
  RequestOrAnswer input = ReadRequest(
      CgiVariables::FromEntries(request.envp), [&](char* buffer, std::size_t size) -> std::size_t {
        const int got = fcgi.FCGX_GetStr(buffer, static_cast<int>(size), request.in);
        return got > 0 ? static_cast<std::size_t>(got) : 0;
      });
  const std::string text = CgiAnswerText(worker.Serve(input));
  fcgi.FCGX_PutStr(text.data(), static_cast<int>(text.size()), request.out);
}

}  // namespace

bool IsFastCgiListener(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 && errno == ENOTCONN;
}

int OpenFastCgiSocket(const char* address) {
  // Pending connections wait here while every worker is busy.
  constexpr int kBacklog = 1024;
  const FcgiLibrary* fcgi = Fcgi();
  if (fcgi == nullptr) return -1;
  const int fd = fcgi->FCGX_OpenSocket(address, kBacklog);
  if (fd < 0) std::fprintf(stderr, "stempeluhr: cannot listen on \"%s\"\n", address);
  return fd;
}

int ServeFastCgi(int listen_fd, long max_requests) {
  const FcgiLibrary* library = Fcgi();
  if (library == nullptr) return 1;
  const FcgiLibrary& fcgi = *library;
  sigset_t stop_signals;
  InstallSignalHandlers(stop_signals);
  // A stop must never cut a request that the library has accepted but not
  // yet read to the end (it reads the parameters inside FCGX_Accept_r), and
  // must end a worker that waits at once. So the stop signals are let
  // through only inside epoll_pwait(), which waits for a connection; the
  // library is called only once one is there, on a socket that does not
  // block, so that a worker whose connection another worker took returns to
  // waiting instead of sitting in accept() with the stop signals held back.
  // (The flag belongs to the listening socket, which only the workers
  // accept on; the connections they accept block as usual.) EPOLLEXCLUSIVE
  // wakes one waiting worker per connection, not all of them.
  sigset_t waiting_mask;
  sigprocmask(SIG_BLOCK, &stop_signals, &waiting_mask);
  sigdelset(&waiting_mask, SIGTERM);
  sigdelset(&waiting_mask, SIGINT);
  const int flags = fcntl(listen_fd, F_GETFL);
  if (flags < 0 || fcntl(listen_fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    std::fprintf(stderr, "stempeluhr: cannot set up the listening socket: %s\n",
                 std::strerror(errno));
    return 1;
  }

  const char* settings_path = std::getenv("STEMPELUHR_CONFIG");
  Worker worker(settings_path != nullptr ? settings_path : "");
  SchemaGate schema_gate(settings_path != nullptr ? settings_path : "");
  if (!schema_gate.Admits()) return 1;
  const UniqueFd waiting(epoll_create1(EPOLL_CLOEXEC));
  epoll_event listening{};
  listening.events = EPOLLIN | EPOLLEXCLUSIVE;
  if (waiting.get() < 0 || epoll_ctl(waiting.get(), EPOLL_CTL_ADD, listen_fd, &listening) != 0) {
    std::fprintf(stderr, "stempeluhr: cannot wait on the listening socket: %s\n",
                 std::strerror(errno));
    return 1;
  }
  FCGX_Request request;
  fcgi.FCGX_InitRequest(&request, listen_fd, 0);
  for (long served = 0; (max_requests == 0 || served < max_requests) && !stop_requested;) {
    epoll_event ready{};
    if (epoll_pwait(waiting.get(), &ready, 1, -1, &waiting_mask) < 0) {
      if (errno == EINTR) continue;  // a signal: the loop's condition decides
      std::fprintf(stderr, "stempeluhr: waiting for a FastCGI request failed: %s\n",
                   std::strerror(errno));
      return 1;
    }
    if (fcgi.FCGX_Accept_r(&request) < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      std::fprintf(stderr, "stempeluhr: accepting a FastCGI request failed: %s\n",
                   std::strerror(errno));
      return 1;
    }
    // A no-op once the database has answered. A program that does not fit
    // the database serves nothing: the request in hand is dropped unanswered
    // (the web server tells its client) and the process ends.
    if (!schema_gate.Admits()) {
      fcgi.FCGX_Free(&request, 1);
      return 1;
    }
    if (reload_requested) {
      reload_requested = 0;
      worker.ReloadSettings();
    }
    ServeOne(fcgi, worker, request);
    fcgi.FCGX_Finish_r(&request);
    ++served;
  }
  return 0;
}

}  // namespace stempeluhr
