// Starting helper programs from a test (the mail process, a script) with a
// few extra environment variables and their output in files, and waiting
// for them.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace stempeluhr::testing {

// Starts `argv` (argv[0] a full path) with this process's environment plus
// `extra`; standard output to `stdout_path` (empty: inherited), standard
// error to `stderr_path`, standard input from `stdin_path`. Throws
// std::runtime_error when it cannot start.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra,
            const std::string& stdout_path, const std::string& stderr_path,
            const std::string& stdin_path = "/dev/null");

// Waits for `pid`; its exit code, or 128 + the signal that ended it.
int WaitFor(pid_t pid);

// Runs `argv` to its end with `input` on standard input; exit code and
// everything it wrote (both streams).
struct ProgramRun {
  int exit_code = -1;
  std::string output;
};
ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& extra = {},
                      const std::string& input = "");

// The whole content of a file; empty when it cannot be read.
std::string FileText(const std::string& path);

}  // namespace stempeluhr::testing
