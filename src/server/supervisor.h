// `--workers N`: N worker processes sharing one listening socket, under a
// supervisor process that starts a replacement for any worker that ends (a
// crash, or its request limit). SIGTERM and SIGINT are passed on to the
// workers, which finish the request in hand; the supervisor waits for them
// and ends. SIGHUP is passed on (the workers read their settings again).
#pragma once

#include <functional>

namespace stempeluhr {

// Runs `serve` in `workers` forked processes (its return value is the
// worker's exit status) and supervises them as above; returns the
// supervisor's exit status.
int Supervise(int workers, const std::function<int()>& serve);

}  // namespace stempeluhr
