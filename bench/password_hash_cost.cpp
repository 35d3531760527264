// What a login costs the server when the account's password is stored as an
// Argon2id hash (password_storage = argon2id): the check of a typed password
// against a hash of the configured cost, and the hash a registration or a
// login that stores the row again makes. CPU time of this process per call,
// the median of RUNS calls; one core's time, whatever else the machine does
// in parallel is not counted. Everything else of a login is what the login
// benchmark measures for the cipher form.
//
//   password_hash_cost [RUNS]   (default 25)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "security/password_storage.h"
#include "shell/settings.h"

namespace {

double CpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double MedianMilliseconds(int runs, const std::function<void()>& call) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const double start = CpuMilliseconds();
    call();
    times.push_back(CpuMilliseconds() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
  const stempeluhr::Settings settings =
      stempeluhr::Settings::Parse("password_storage = argon2id\n", "bench");
  stempeluhr::PasswordStorage storage(settings);
  const std::string password = "benchpw";
  const std::string hash = storage.Store(password);

  bool all_matched = true;
  const double check = MedianMilliseconds(
      runs, [&] { all_matched = storage.Matches(hash, password).match && all_matched; });
  const double store = MedianMilliseconds(runs, [&] { storage.Store(password); });
  if (!all_matched) {
    std::fprintf(stderr, "the hash did not match its password\n");
    return 1;
  }
  std::printf(
      "hashed login (argon2id, m = %zu MiB, t = %llu, p = 1): %.1f ms CPU per check, "
      "%.1f ms per new hash (median of %d)\n",
      stempeluhr::kArgon2MemoryBytes >> 20, stempeluhr::kArgon2Passes, check, store, runs);
  return 0;
}
