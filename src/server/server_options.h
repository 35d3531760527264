// The command line of the persistent mode. Without arguments (and no
// listening socket on standard input) the program is a CGI program; the
// options below make it a FastCGI server:
//   --listen ADDRESS    a Unix socket path, or host:port / :port for TCP
//   --workers N         N worker processes under a supervisor that replaces
//                       any that ends (1..256)
//   --max-requests N    a worker ends after N requests (0: never)
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace stempeluhr {

struct ServerOptions {
  std::string listen;     // empty: the socket is standard input
  int workers = 0;        // 0: no supervisor, this process serves
  long max_requests = 0;  // 0: no limit
};

inline constexpr int kMaxWorkers = 256;

// The options, or std::nullopt with `error` set to the English message.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& arguments,
                                                std::string& error);

inline constexpr char kServerUsage[] =
    "usage: stempeluhr.cgi [--listen PATH|HOST:PORT] [--workers N] [--max-requests N]\n"
    "Without --listen, standard input must be a listening FastCGI socket.\n";

}  // namespace stempeluhr
