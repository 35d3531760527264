#include "server/supervisor.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "server/server_options.h"

namespace stempeluhr {
namespace {

// The workers' process ids, for the signal handlers to pass signals on.
// Written only with the signals blocked.
volatile pid_t worker_pids[kMaxWorkers];
volatile std::sig_atomic_t stopping = 0;

void PassOn(int signal_number) {
  if (signal_number != SIGHUP) stopping = 1;
  for (const volatile pid_t& pid : worker_pids) {
    if (pid > 0) kill(pid, signal_number == SIGINT ? SIGTERM : signal_number);
  }
}

sigset_t LifecycleSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

double Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int Supervise(int workers, const std::function<int()>& serve) {
  const sigset_t lifecycle = LifecycleSignals();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_mask = lifecycle;  // one handler at a time
  action.sa_handler = PassOn;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  double started[kMaxWorkers] = {};
  auto start = [&](int slot) {
    sigset_t previous;
    // A signal between fork() and the worker's own handlers would run the
    // supervisor's handler in the worker.
    sigprocmask(SIG_BLOCK, &lifecycle, &previous);
    if (stopping) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      for (volatile pid_t& other : worker_pids) other = 0;
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      sigaction(SIGTERM, &standard, nullptr);
      sigaction(SIGINT, &standard, nullptr);
      sigaction(SIGHUP, &standard, nullptr);
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      _exit(serve());
    }
    if (pid < 0) {
      std::fprintf(stderr, "stempeluhr: cannot start a worker: %s\n", std::strerror(errno));
    } else {
      worker_pids[slot] = pid;
      started[slot] = Now();
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  };
  for (int slot = 0; slot < workers; ++slot) start(slot);

  for (;;) {
    int status = 0;
    const pid_t ended = wait(&status);
    if (ended < 0) {
      if (errno == EINTR) continue;
      break;  // no workers left
    }
    int slot = 0;
    while (slot < workers && worker_pids[slot] != ended) ++slot;
    if (slot == workers) continue;
    worker_pids[slot] = 0;
    if (stopping) continue;
    const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (failed) {
      if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "stempeluhr: worker %d ended by signal %d; starting another\n",
                     static_cast<int>(ended), WTERMSIG(status));
      } else {
        std::fprintf(stderr, "stempeluhr: worker %d ended with status %d; starting another\n",
                     static_cast<int>(ended), WEXITSTATUS(status));
      }
      // A worker that fails right at its start would fail again at once:
      // pause rather than start processes in a tight loop.
      if (Now() - started[slot] < 1.0) sleep(1);
      if (stopping) continue;
    }
    start(slot);
  }
  return 0;
}

}  // namespace stempeluhr
