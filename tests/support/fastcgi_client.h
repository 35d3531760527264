// The persistent mode as a web server drives it: build/stempeluhr.cgi started
// with --listen on a Unix socket of its own, and a FastCGI client of the
// tests' own that sends one request in the records a web server sends
// (BEGIN_REQUEST as responder, PARAMS, STDIN) and collects the STDOUT
// records until END_REQUEST.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/cgi_runner.h"

namespace stempeluhr::testing {

// What the program wrote for one request, split as RunCgi() splits it
// (exit_code is 0 when the request ended normally).
CgiOutput FastCgiRequest(const std::string& socket_path, const Environment& params,
                         std::string_view body);

// The pieces of FastCgiRequest(), for tests that send a request slowly: the
// bytes of the whole request, a connection, and the answer read from it.
std::string EncodeFastCgiRequest(const Environment& params, std::string_view body);
int ConnectUnixSocket(const std::string& path);  // -1 when refused
CgiOutput ReadFastCgiAnswer(int fd);

class FastCgiServer {
 public:
  // Starts the program with --listen on a new socket and `arguments` after
  // it, in `working_dir`, with `environment` as its whole environment; waits
  // until it accepts connections. Throws std::runtime_error when it does not.
  explicit FastCgiServer(const std::string& working_dir, std::vector<std::string> arguments = {},
                         const Environment& environment = {});
  // Stops it with SIGTERM and waits for it.
  ~FastCgiServer();
  FastCgiServer(const FastCgiServer&) = delete;
  FastCgiServer& operator=(const FastCgiServer&) = delete;

  CgiOutput Request(const Environment& params, std::string_view body) const {
    return FastCgiRequest(socket_, params, body);
  }
  // Sends `signal_number` and, for SIGTERM, waits: the exit status, else -1.
  int Signal(int signal_number);

  pid_t pid() const { return pid_; }
  const std::string& working_dir() const { return working_dir_; }
  const std::string& socket() const { return socket_; }

 private:
  TempDir dir_;
  std::string working_dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

}  // namespace stempeluhr::testing
