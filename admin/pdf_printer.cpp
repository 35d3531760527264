/*
 * Writes the HTML into a fresh private temporary folder, starts the browser with its home, config
 * and cache folders moved into that folder, waits for it against a deadline, and reads back the
 * PDF it printed. TemporaryFolder owns the folder for the whole call, so page, profile, log and
 * PDF are removed on every return and every throw. The browser's output goes to a log in the same
 * folder, and LogTail adds its end to each refusal made after the start.
 */
#include "pdf_printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "admin_context.h"
#include "shell/file_descriptor.h"
#include "shell/file_text.h"

extern char** environ;

namespace stempeluhr::admin {
namespace {

// The temporary folder and everything in it, gone on every path out.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp replaces the six X's in place and
    // creates the folder for the owner alone.
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/stempeluhr-sheet-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      // The message names the parent folder: the pattern up to its last slash.
      throw Refusal("cannot make a temporary folder in " + pattern.substr(0, pattern.rfind('/')) +
                    ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  ~TemporaryFolder() {
    // Errors are swallowed because the destructor also runs while a Refusal unwinds, and a second
    // exception there would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WritePrivateFile(const std::string& path, const std::string& content) {
  // O_EXCL with 0600 makes the file new in the folder and readable by its owner alone; a failed
  // open skips the loop, so non-empty content ends in the refusal with the open's errno.
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  std::size_t done = 0;
  while (fd.is_open() && done < content.size()) {
    const ssize_t written = ::write(fd.get(), content.data() + done, content.size() - done);
    // A write of zero bytes also stops the loop, so it cannot spin.
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  if (done != content.size()) throw Refusal("cannot write " + path + ": " + std::strerror(errno));
}

// The last lines of the browser's messages, for a refusal.
std::string LogTail(const std::string& path) {
  std::string log;
  ReadFileText(path, log, 1 << 20);
  // Only the last 600 bytes are kept: a log of 2,000 bytes becomes "..." and its final 600.
  if (log.size() > 600) log = "..." + log.substr(log.size() - 600);
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  // An empty log adds nothing; otherwise the tail starts on a new line after a colon.
  return log.empty() ? "" : ":\n" + log;
}

}  // namespace

std::string PrintHtmlToPdf(const std::string& html) {
  TemporaryFolder folder;
  const std::string page = folder.path() + "/sheet.html";
  const std::string pdf = folder.path() + "/sheet.pdf";
  const std::string log = folder.path() + "/browser.log";
  WritePrivateFile(page, html);

  // --user-data-dir keeps the profile inside the folder, and --print-to-pdf names the file read
  // back after the browser exits.
  std::vector<std::string> args = {kPdfBrowser,
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--disable-dev-shm-usage",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--disable-extensions",
                                   "--no-pdf-header-footer",
                                   "--user-data-dir=" + folder.path() + "/profile",
                                   "--print-to-pdf=" + pdf,
                                   "file://" + page};
  // The browser keeps caches and settings under HOME and XDG folders; they
  // go into the temporary folder, not the operator's home.
  std::vector<std::string> env;
  // Copies every variable but the three replaced below, so each of those appears once.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view value = *entry;
    if (value.starts_with("HOME=") || value.starts_with("XDG_CONFIG_HOME=") ||
        value.starts_with("XDG_CACHE_HOME=")) {
      continue;
    }
    env.emplace_back(value);
  }
  env.push_back("HOME=" + folder.path());
  env.push_back("XDG_CONFIG_HOME=" + folder.path() + "/config");
  env.push_back("XDG_CACHE_HOME=" + folder.path() + "/cache");
  std::vector<char*> argv, envp;
  // argv and envp point into the strings of args and env, which must stay unchanged until the
  // spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads nothing, and its stdout and stderr both go to the one log, created 0600.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that a browser out of time is stopped with all
  // the processes it started.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's pid its group id, which kill(-pid) later addresses.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  // posix_spawnp looks the name up on PATH and returns the error number instead of setting errno.
  const int error =
      ::posix_spawnp(&pid, kPdfBrowser, &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    throw Refusal(std::string("cannot start ") + kPdfBrowser + " (" + std::strerror(error) +
                  "); install the Debian package chromium");
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPdfTimeoutSeconds);
  // waitpid has no timeout, so it is polled every 50 ms with WNOHANG; 0 means the child still
  // runs.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    // Past the deadline the whole group is killed and the child is reaped before the refusal.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      throw Refusal(std::string(kPdfBrowser) + " did not finish within " +
                    std::to_string(kPdfTimeoutSeconds) + " seconds" + LogTail(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string bytes;
  // A killed or failing browser, a PDF not read completely, or a file without the "%PDF-"
  // signature is refused.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      ReadFileText(pdf, bytes) != FileRead::kDone || !bytes.starts_with("%PDF-")) {
    throw Refusal(std::string(kPdfBrowser) + " wrote no PDF" + LogTail(log));
  }
  return bytes;
}

}  // namespace stempeluhr::admin
