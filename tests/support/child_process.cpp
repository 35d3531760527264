/*
 * Starts helper programs with posix_spawn and collects their results. Spawn builds the child's
 * environment from this process's environment, with the sanitizer variables and then `extra`
 * replacing entries of the same name, and redirects the three standard streams to files. WaitFor
 * turns a wait status into one exit code. RunProgram combines the two with a temporary input file
 * and a temporary output file that receives both streams, and reads that back with FileText.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/sanitizer_reports.h"

extern char** environ;

namespace stempeluhr::testing {

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra,
            const std::string& stdout_path, const std::string& stderr_path,
            const std::string& stdin_path) {
  // Precedence runs from `extra` over the sanitizer variables over the inherited environment. An
  // inherited entry is dropped when its name, the text before the first '=', is in `added`.
  std::map<std::string, std::string> added = SanitizerEnvironment();
  for (const auto& [name, value] : extra) added[name] = value;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!added.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : added) env.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdout_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  // When both paths are equal, standard error becomes a copy of fd 1. Both streams then share one
  // file offset instead of overwriting each other, and with both paths empty standard error
  // follows the inherited output.
  if (stderr_path == stdout_path) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  }
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so args[0] must be a full path.
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  // The wait is retried after EINTR, and any other error gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // For example, a child killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ProgramRun RunProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& extra, const std::string& input) {
  char path[] = "/tmp/stempeluhr-run-XXXXXX";
  char input_path[] = "/tmp/stempeluhr-input-XXXXXX";
  const int fd = mkstemp(path);
  const int input_fd = mkstemp(input_path);
  if (fd < 0 || input_fd < 0) throw std::runtime_error("cannot make a temporary file");
  close(fd);
  const bool written =
      write(input_fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(input_fd);
  ProgramRun run;
  // The program runs only when its input was written completely. Both temporary files are removed
  // before the throw, so a failed write leaves none behind.
  if (written) run.exit_code = WaitFor(Spawn(argv, extra, path, path, input_path));
  run.output = FileText(path);
  unlink(path);
  unlink(input_path);
  if (!written) throw std::runtime_error("cannot write the program's input");
  return run;
}

}  // namespace stempeluhr::testing
