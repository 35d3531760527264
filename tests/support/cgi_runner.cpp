/*
 * Runs the CGI program as a child process and turns what it writes into a CgiOutput. CgiGet and
 * CgiPost fill in the CGI variables and call RunCgi. RunCgi adds the sanitizer variables, feeds
 * the body from a file in a TempDir, reads standard output through a pipe until end of file, waits
 * for the child and passes the bytes to ParseCgiOutput. ParseCgiOutput splits headers from body at
 * the first blank line and reads Status and Content-Type with HeaderValue. PercentEncode and
 * FormBody build the urlencoded bodies that CgiPost sends.
 */
#include "support/cgi_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "support/sanitizer_reports.h"

namespace stempeluhr::testing {
namespace {

// Looks for a CRLF-separated line that starts with `name` and a colon, and returns what follows
// the colon and one more character. For "Status: 404 Not Found" and "Status" it gives "404 Not
// Found". The match is case-sensitive, and a missing header gives "".
std::string HeaderValue(std::string_view headers, std::string_view name) {
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t end = headers.find("\r\n", pos);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(pos, end - pos);
    if (line.substr(0, name.size()) == name && line.size() > name.size() + 1 &&
        line[name.size()] == ':') {
      return std::string(line.substr(name.size() + 2));
    }
    // Skips the CRLF. A last line without one ends at headers.size(), so pos passes the end and
    // the loop stops.
    pos = end + 2;
  }
  return {};
}

}  // namespace

std::string TemplatesDir() { return std::string(STEMPELUHR_SOURCE_DIR) + "/templates"; }

CgiOutput RunCgi(const Environment& environment, std::string_view stdin_bytes,
                 const std::string& working_dir) {
  // The body goes through a file so that a program which does not read it
  // (a refused request) cannot block the test on a full pipe.
  TempDir temp;
  const std::string input_path = temp.Write("stdin", stdin_bytes);
  // Close-on-exec: a program that another thread of the test starts at the
  // same moment (a database node, another request) must not inherit the
  // write end, or the read below would wait for that program to end.
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  // map::insert keeps a key that is already there, so a sanitizer variable wins over a caller
  // variable of the same name.
  Environment full_environment = SanitizerEnvironment();
  full_environment.insert(environment.begin(), environment.end());
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : full_environment) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = STEMPELUHR_CGI;
  char* argv[] = {program.data(), nullptr};

  const pid_t pid = fork();
  if (pid == 0) {
    // In the child, standard input comes from the body file and standard output goes to the pipe,
    // while standard error stays inherited. A failed set-up exits with 126 and a failed execve
    // with 127, and both show up as exit_code.
    const int in = open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out_pipe[1], 1) < 0 || chdir(working_dir.c_str()) != 0) {
      _exit(126);
    }
    close(out_pipe[0]);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  // The parent's copy of the write end must be closed first, or read would never see end of file.
  close(out_pipe[1]);
  CgiOutput output;
  char buffer[65536];
  ssize_t got;
  while ((got = read(out_pipe[0], buffer, sizeof buffer)) > 0) output.raw.append(buffer, got);
  close(out_pipe[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  // ParseCgiOutput returns a fresh CgiOutput, so exit_code is set only after it. A child ended by
  // a signal gives -1.
  output = ParseCgiOutput(std::move(output.raw));
  output.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return output;
}

CgiOutput ParseCgiOutput(std::string raw) {
  CgiOutput output;
  output.raw = std::move(raw);
  // With no blank line, headers and body both stay empty and status is 0, while raw still holds
  // everything. The header view keeps the last header's CRLF, so HeaderValue sees whole lines.
  const size_t split = output.raw.find("\r\n\r\n");
  const std::string_view headers =
      std::string_view(output.raw).substr(0, split == std::string::npos ? 0 : split + 2);
  if (split != std::string::npos) output.body = output.raw.substr(split + 4);
  output.status_line = headers.substr(0, headers.find("\r\n"));
  const std::string status = HeaderValue(headers, "Status");
  // atoi reads the leading digits, so "404 Not Found" gives 404.
  output.status = status.empty() ? 0 : std::atoi(status.c_str());
  output.content_type = HeaderValue(headers, "Content-Type");
  return output;
}

CgiOutput CgiGet(const std::string& config, std::string_view path_and_query, Environment extra) {
  // PATH_INFO is the text before the first '?' and QUERY_STRING the text after it, so
  // "/approve?ID=ab" gives "/approve" and "ID=ab". emplace leaves keys already in `extra`
  // unchanged, which lets a caller override any of these.
  const size_t question = path_and_query.find('?');
  extra.emplace("STEMPELUHR_CONFIG", config);
  extra.emplace("REQUEST_METHOD", "GET");
  extra.emplace("GATEWAY_INTERFACE", "CGI/1.1");
  extra.emplace("PATH_INFO", std::string(path_and_query.substr(0, question)));
  extra.emplace("QUERY_STRING", question == std::string_view::npos
                                    ? std::string()
                                    : std::string(path_and_query.substr(question + 1)));
  extra.emplace("REMOTE_ADDR", "127.0.0.1");
  return RunCgi(extra, "");
}

CgiOutput CgiPost(const std::string& config, std::string_view path, std::string_view body,
                  Environment extra) {
  extra.emplace("STEMPELUHR_CONFIG", config);
  extra.emplace("REQUEST_METHOD", "POST");
  extra.emplace("GATEWAY_INTERFACE", "CGI/1.1");
  extra.emplace("PATH_INFO", std::string(path));
  extra.emplace("CONTENT_TYPE", "application/x-www-form-urlencoded");
  extra.emplace("CONTENT_LENGTH", std::to_string(body.size()));
  extra.emplace("REMOTE_ADDR", "127.0.0.1");
  return RunCgi(extra, body);
}

// Letters, digits and - _ . ~ are kept, and every other byte becomes %XX in upper-case hex. A
// space therefore becomes %20, not '+', and each byte of a multi-byte UTF-8 character gets its own
// escape.
std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FormBody(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += PercentEncode(name) + "=" + PercentEncode(value);
  }
  return body;
}

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place with a unique suffix and creates the folder.
  std::string pattern = (std::filesystem::temp_directory_path() / "stempeluhr-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error code is ignored so that the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, std::string_view content) const {
  const std::string full = path_ + "/" + name;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // path is returned. A failed write is not reported.
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

}  // namespace stempeluhr::testing
