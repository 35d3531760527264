// The persistent mode: one process serving FastCGI requests in a loop with
// Debian's libfcgi, one request at a time, through one Worker (see
// worker.h). Lifecycle: SIGTERM or SIGINT ends the process after the request
// in hand (at once when it waits for the next); SIGHUP has the settings read
// again before the next request; after `max_requests` requests (0: no
// limit) the process ends so that its supervisor or web server starts a
// fresh one.
#pragma once

namespace stempeluhr {

// True when `fd` is a listening socket (as a web server, spawn-fcgi or
// systemd hands a FastCGI worker on standard input): a socket without a
// peer. One system call; a CGI program's pipe or file fails it at once.
bool IsFastCgiListener(int fd);

// Opens a listening socket: a Unix socket path, or "host:port" / ":port".
// Returns -1 (and prints the reason) when that fails.
int OpenFastCgiSocket(const char* address);

// Serves requests arriving on `listen_fd` until one of the ends above;
// returns the exit status of the process.
int ServeFastCgi(int listen_fd, long max_requests);

}  // namespace stempeluhr
