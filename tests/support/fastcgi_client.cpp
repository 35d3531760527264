/*
 * Acts as the client side of FastCGI for the program's --listen mode. EncodeFastCgiRequest builds
 * one request with id 1: a BEGIN_REQUEST record, the variables as a PARAMS stream and the body as
 * a STDIN stream, with each stream ended by an empty record. FastCgiRequest writes this to a new
 * Unix-socket connection. ReadFastCgiAnswer then gathers STDOUT records until END_REQUEST and
 * passes them to ParseCgiOutput. FastCgiServer forks the program on a socket inside its own
 * TempDir, polls until a connection succeeds, and stops the program with a signal when it goes
 * away.
 */
#include "support/fastcgi_client.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/sanitizer_reports.h"

namespace stempeluhr::testing {
namespace {

// Record types and the responder role of the FastCGI protocol.
constexpr unsigned char kBeginRequest = 1;
constexpr unsigned char kEndRequest = 3;
constexpr unsigned char kParams = 4;
constexpr unsigned char kStdin = 5;
constexpr unsigned char kStdout = 6;
// A record's content length is a 16-bit field, so longer content is cut into pieces of at most
// 65535 bytes.
constexpr std::size_t kMaxContent = 65535;

void AppendRecord(std::string& out, unsigned char type, std::string_view content) {
  // The header holds version 1, the type, request id 1 as two big-endian bytes, the content length
  // as two big-endian bytes, padding length 0 and one reserved byte.
  const unsigned char header[8] = {1,
                                   type,
                                   0,
                                   1,  // version, type, request id 1
                                   static_cast<unsigned char>(content.size() >> 8),
                                   static_cast<unsigned char>(content.size() & 0xff),
                                   0,
                                   0};
  out.append(reinterpret_cast<const char*>(header), sizeof header);
  out.append(content);
}

// Content split into records, followed by the empty record that ends it.
void AppendStream(std::string& out, unsigned char type, std::string_view content) {
  // For example, 70000 bytes give records of 65535 and 4465 bytes followed by the empty one. Empty
  // content gives only the empty record.
  for (std::size_t at = 0; at < content.size(); at += kMaxContent) {
    AppendRecord(out, type, content.substr(at, kMaxContent));
  }
  AppendRecord(out, type, {});
}

// A length below 128 takes one byte. Otherwise it takes four big-endian bytes with the top bit
// set, so 300 becomes 80 00 01 2C.
void AppendLength(std::string& out, std::size_t length) {
  if (length < 128) {
    out += static_cast<char>(length);
  } else {
    out += static_cast<char>(0x80 | (length >> 24));
    out += static_cast<char>((length >> 16) & 0xff);
    out += static_cast<char>((length >> 8) & 0xff);
    out += static_cast<char>(length & 0xff);
  }
}

int Connect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A stream socket may return fewer bytes than asked, hence the loop. End of file or an error
// before `size` bytes gives false.
bool ReadExactly(int fd, char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t got = read(fd, buffer, size);
    if (got <= 0) return false;
    buffer += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

std::string EncodeFastCgiRequest(const Environment& params, std::string_view body) {
  std::string out;
  // Role responder, connection not kept.
  AppendRecord(out, kBeginRequest, std::string_view("\0\1\0\0\0\0\0\0", 8));
  std::string pairs;
  for (const auto& [name, value] : params) {
    AppendLength(pairs, name.size());
    AppendLength(pairs, value.size());
    pairs += name;
    pairs += value;
  }
  AppendStream(out, kParams, pairs);
  AppendStream(out, kStdin, body);
  return out;
}

int ConnectUnixSocket(const std::string& path) { return Connect(path); }

CgiOutput ReadFastCgiAnswer(int fd) {
  std::string raw;
  bool ended = false;
  for (;;) {
    unsigned char header[8];
    if (!ReadExactly(fd, reinterpret_cast<char*>(header), sizeof header)) break;
    // The content and padding lengths come from the header, and the padding is read and dropped.
    // Records of any other type are read and ignored.
    std::string content((header[4] << 8) | header[5], '\0');
    std::string padding(header[6], '\0');
    if (!ReadExactly(fd, content.data(), content.size()) ||
        !ReadExactly(fd, padding.data(), padding.size())) {
      break;
    }
    if (header[1] == kStdout) raw += content;
    if (header[1] == kEndRequest) {
      ended = true;
      break;
    }
  }
  CgiOutput output = ParseCgiOutput(std::move(raw));
  // An answer cut off before END_REQUEST is still parsed, but exit_code -1 marks it. The status
  // carried in END_REQUEST's content is not read.
  output.exit_code = ended ? 0 : -1;
  return output;
}

CgiOutput FastCgiRequest(const std::string& socket_path, const Environment& params,
                         std::string_view body) {
  const std::string out = EncodeFastCgiRequest(params, body);
  const int fd = Connect(socket_path);
  if (fd < 0) throw std::runtime_error("cannot connect to " + socket_path);
  for (std::size_t sent = 0; sent < out.size();) {
    const ssize_t n = write(fd, out.data() + sent, out.size() - sent);
    if (n <= 0) break;  // the program may answer before it read everything
    sent += static_cast<std::size_t>(n);
  }
  CgiOutput output = ReadFastCgiAnswer(fd);
  close(fd);
  return output;
}

// dir_ is declared before socket_, so the TempDir already exists when the socket path is built
// from it. Reordering these members would break this.
FastCgiServer::FastCgiServer(const std::string& working_dir, std::vector<std::string> arguments,
                             const Environment& environment)
    : working_dir_(working_dir), socket_(dir_.path() + "/fcgi.sock") {
  std::string program = STEMPELUHR_CGI;
  // The program path, --listen and the socket come before the caller's arguments.
  arguments.insert(arguments.begin(), {program, "--listen", socket_});
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // As in RunCgi, sanitizer values win over duplicate names. Nothing is inherited from this
  // process's environment.
  Environment full_environment = SanitizerEnvironment();
  full_environment.insert(environment.begin(), environment.end());
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : full_environment) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    if (chdir(working_dir.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // Polls up to 500 times, 10 ms apart, for roughly five seconds. On failure the child is killed
  // and reaped before the throw, because no destructor runs for a constructor that throws.
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int fd = Connect(socket_);
    if (fd >= 0) {
      close(fd);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Signal(SIGKILL);
  throw std::runtime_error("the FastCGI server did not start");
}

FastCgiServer::~FastCgiServer() {
  if (pid_ > 0) Signal(SIGTERM);
}

// Only SIGTERM and SIGKILL lead to a wait. The pid is then forgotten, so later calls and the
// destructor do nothing, and the exit code is returned, or -1 when a signal ended the process. Any
// other signal returns -1 at once and keeps the pid.
int FastCgiServer::Signal(int signal_number) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal_number);
  if (signal_number != SIGTERM && signal_number != SIGKILL) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace stempeluhr::testing
