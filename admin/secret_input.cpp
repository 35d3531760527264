/*
 * Reads one line from standard input, turning terminal echo off around the read when input is a
 * terminal. EchoOff restores the saved settings when it goes out of scope, including when the read
 * fails.
 */
#include "secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace stempeluhr::admin {
namespace {

// Echo off for as long as it lives; the terminal's settings come back even
// when reading fails.
class EchoOff {
 public:
  EchoOff() {
    // When the settings cannot be read, echo stays on and the destructor restores nothing.
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::optional<std::string> ReadSecretLine(const std::string& prompt) {
  std::string line;
  bool got;
  if (InputIsTerminal()) {
    std::cerr << prompt << std::flush;
    // The prompt is flushed before echo goes off. TCSAFLUSH also discards input typed but not yet
    // read.
    EchoOff echo_off;
    got = static_cast<bool>(std::getline(std::cin, line));
    // The typed newline was not echoed, so one is written to keep later output on its own line.
    std::cerr << "\n";
  } else {
    got = static_cast<bool>(std::getline(std::cin, line));
  }
  if (!got) return std::nullopt;
  // A trailing carriage return, as in piped text with CRLF line ends, is removed.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace stempeluhr::admin
