// stempeluhr.cgi: the web program in one of two modes.
//
// CGI: the web server starts the program once per request with the
// template folder as working directory; one request in, one answer out,
// nothing survives but the rows in the database. This path must stay cheap:
// it costs one extra system call to tell the modes apart.
//
// FastCGI (persistent): started with a listening socket on standard input
// (lighttpd's bin-path, spawn-fcgi, a systemd socket unit) or with --listen,
// the program serves request after request (src/server/).
//
// Either way a request goes the same path: Worker::Serve (settings, the one
// catch) -> Dispatch (route and method) -> the action's handler.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/fastcgi_server.h"
#include "server/server_options.h"
#include "server/supervisor.h"
#include "server/worker.h"
#include "shell/answer.h"
#include "shell/cgi_input.h"

namespace {

using namespace stempeluhr;

void WriteAll(const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(STDOUT_FILENO, data, left);
    if (written <= 0) return;  // the web server went away; nobody to tell
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

int RunServer(const std::vector<std::string>& arguments, bool socket_on_stdin) {
  std::string error;
  const std::optional<ServerOptions> options = ParseServerOptions(arguments, error);
  if (!options || (options->listen.empty() && !socket_on_stdin)) {
    std::fprintf(stderr, "stempeluhr: %s\n%s",
                 options ? "standard input is not a listening socket" : error.c_str(),
                 kServerUsage);
    return 2;
  }
  int listen_fd = STDIN_FILENO;
  if (!options->listen.empty()) {
    listen_fd = OpenFastCgiSocket(options->listen.c_str());
    if (listen_fd < 0) return 1;
  }
  auto serve = [&] { return ServeFastCgi(listen_fd, options->max_requests); };
  return options->workers > 0 ? Supervise(options->workers, serve) : serve();
}

}  // namespace

int main(int argc, char** argv) {
  const bool socket_on_stdin = IsFastCgiListener(STDIN_FILENO);
  // A CGI program may get arguments too: a query without "=" is passed as
  // words by some servers. Only outside CGI are they options.
  if (!socket_on_stdin && (argc == 1 || std::getenv("GATEWAY_INTERFACE") != nullptr)) {
    // The request's variables are this process's environment, STEMPELUHR_CONFIG
    // among them.
    Worker worker("");
    WriteAll(CgiAnswerText(worker.Serve(ReadCgiRequest())));
    return 0;
  }
  return RunServer(std::vector<std::string>(argv + 1, argv + argc), socket_on_stdin);
}
