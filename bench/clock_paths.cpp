// Prints one clock-event path per user for the load generator:
//   clock_paths PREFIX STATE FIRST_USER LAST_USER SESSION_KEY [SESSION_COUNTER]
// "PREFIXsettings?ID=<identifier>" with a freshly signed clock identifier of
// state STATE ("G": clock in, "K": clock out) for every user number in the
// range, issued under the users' session counter SESSION_COUNTER (default 0,
// the same for all). Each identifier is spent by its request, so every
// request really writes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "security/session_id.h"
#include "security/session_signature.h"

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "usage: clock_paths PREFIX STATE FIRST_USER LAST_USER SESSION_KEY "
                 "[SESSION_COUNTER]\n");
    return 2;
  }
  const std::uint64_t counter = argc == 7 ? std::strtoull(argv[6], nullptr, 10) : 0;
  const long first = std::atol(argv[3]);
  const long last = std::atol(argv[4]);
  const std::time_t now = std::time(nullptr);
  for (long user = first; user <= last; ++user) {
    const std::string id =
        stempeluhr::CodeSessionID(argv[2], std::to_string(user), stempeluhr::LocalClockAt(now));
    std::printf("%ssettings?ID=%s\n", argv[1],
                stempeluhr::SignSessionID(
                    id, {now, stempeluhr::IdentifierPurpose::kClock, counter}, argv[5])
                    .c_str());
  }
  return 0;
}
