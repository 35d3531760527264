// Prints one clock-event path per user for the load generator:
//   clock_paths PREFIX STATE FIRST_USER LAST_USER SESSION_KEY
// "PREFIXsettings?ID=<identifier>" with a freshly signed identifier of state
// STATE ("G": clock in, "K": clock out) for every user number in the range.
// Each identifier is spent by its request, so every request really writes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "security/session_id.h"
#include "security/session_signature.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: clock_paths PREFIX STATE FIRST_USER LAST_USER SESSION_KEY\n");
    return 2;
  }
  const long first = std::atol(argv[3]);
  const long last = std::atol(argv[4]);
  for (long user = first; user <= last; ++user) {
    const std::string id =
        stempeluhr::CodeSessionID(argv[2], std::to_string(user), stempeluhr::LocalClock());
    std::printf("%ssettings?ID=%s\n", argv[1], stempeluhr::SignSessionID(id, argv[5]).c_str());
  }
  return 0;
}
