// Whole-process cost of one request of stempeluhr.cgi against a minimal C
// program, as the web server pays it: fork, exec, the request, exit. Runs
// the two alternately and prints the medians and their ratio.
//
//   process_cost sysinfo|login|clock RUNS
//
// Environment: BENCH_CGI, BENCH_MINIMAL (the yardstick), BENCH_CONFIG (the
// settings file), BENCH_TEMPLATES, and for "clock" BENCH_NAME (the user of
// the login scenario, whose login before each run gives the identifier).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    std::fprintf(stderr, "%s is not set\n", name);
    std::exit(2);
  }
  return value;
}

// Runs `program` once with `env` and `body` on stdin; returns milliseconds.
double RunOnce(const std::string& program, const std::map<std::string, std::string>& env,
               const std::string& body, const std::string& dir) {
  char input_name[] = "/tmp/bench-stdin-XXXXXX";
  const int input = mkstemp(input_name);
  if (write(input, body.data(), body.size()) != static_cast<ssize_t>(body.size())) std::exit(2);
  lseek(input, 0, SEEK_SET);
  unlink(input_name);
  std::vector<std::string> strings;
  for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_out = open("/dev/null", O_WRONLY);
    if (dup2(input, 0) < 0 || dup2(null_out, 1) < 0 || chdir(dir.c_str()) != 0) _exit(126);
    execve(path.c_str(), argv, envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  close(input);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", program.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The identifier of the clock page the login gives (not timed): an
// identifier is signed with the user row's state and spent by its event, so
// each clock event needs a fresh login.
std::string LoginIdentifier(const std::string& program, std::map<std::string, std::string> env,
                            const std::string& dir) {
  const std::string body = "usertxt=" + Env("BENCH_NAME") + "&passtxt=benchpw";
  env["REQUEST_METHOD"] = "POST";
  env["PATH_INFO"] = "/welcome";
  env["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
  env["CONTENT_LENGTH"] = std::to_string(body.size());
  std::string command = "cd '" + dir + "' && printf '%s' '" + body + "' | env -i";
  for (const auto& [name, value] : env) command += " '" + name + "=" + value + "'";
  command += " '" + program + "'";
  FILE* out = popen(command.c_str(), "r");
  std::string page;
  char chunk[4096];
  for (std::size_t n; out != nullptr && (n = fread(chunk, 1, sizeof chunk, out)) > 0;) {
    page.append(chunk, n);
  }
  if (out == nullptr || pclose(out) != 0) std::exit(1);
  // The clock button's form carries the identifier that books.
  static const std::string kField = "name=\"ID\" value=\"";
  const std::size_t at = page.find(kField);
  if (at == std::string::npos) {
    std::fprintf(stderr, "the login gave no clock page:\n%s\n", page.c_str());
    std::exit(1);
  }
  const std::size_t from = at + kField.size();
  return page.substr(from, page.find('"', from) - from);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: process_cost sysinfo|login|clock RUNS\n");
    return 2;
  }
  const std::string scenario = argv[1];
  const int runs = std::atoi(argv[2]);
  const std::string cgi = Env("BENCH_CGI");
  const std::string minimal = Env("BENCH_MINIMAL");
  const std::string templates = Env("BENCH_TEMPLATES");
  std::map<std::string, std::string> env = {
      {"STEMPELUHR_CONFIG", Env("BENCH_CONFIG")}, {"GATEWAY_INTERFACE", "CGI/1.1"},
      {"SERVER_SOFTWARE", "bench"},               {"SERVER_NAME", "localhost"},
      {"SERVER_PROTOCOL", "HTTP/1.1"},            {"SERVER_PORT", "80"},
      {"SERVER_ADDR", "127.0.0.1"},               {"REMOTE_ADDR", "127.0.0.1"}};
  for (const char* name : {"BENCH_SOCKET", "BENCH_USER", "BENCH_PASSWORD", "BENCH_DB", "BENCH_NAME"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  std::string body;
  if (scenario == "sysinfo") {
    env["REQUEST_METHOD"] = "GET";
    env["PATH_INFO"] = "/sysinfo";
  } else if (scenario == "login") {
    body = "usertxt=bench&passtxt=benchpw";
    env["REQUEST_METHOD"] = "POST";
    env["PATH_INFO"] = "/welcome";
    env["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
    env["CONTENT_LENGTH"] = std::to_string(body.size());
  } else if (scenario == "clock") {
    env["REQUEST_METHOD"] = "GET";
    env["PATH_INFO"] = "/settings";
  } else {
    std::fprintf(stderr, "unknown scenario %s\n", scenario.c_str());
    return 2;
  }

  const int warmup = std::max(5, runs / 20);
  std::vector<double> program_ms;
  std::vector<double> minimal_ms;
  for (int i = 0; i < warmup + runs; ++i) {
    if (scenario == "clock") env["QUERY_STRING"] = "ID=" + LoginIdentifier(cgi, env, templates);
    const double a = RunOnce(cgi, env, body, templates);
    const double b = RunOnce(minimal, env, body, templates);
    if (i >= warmup) {
      program_ms.push_back(a);
      minimal_ms.push_back(b);
    }
  }
  const double program = Median(program_ms);
  const double yardstick = Median(minimal_ms);
  std::printf("%-8s stempeluhr.cgi %.3f ms  minimal %.3f ms  ratio %.2f  (%d runs each)\n",
              scenario.c_str(), program, yardstick, program / yardstick, runs);
  return 0;
}
