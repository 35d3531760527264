// The sanitizer build's reports from the programs a test starts. A program
// started with an environment of its own (the CGI program, a FastCGI server)
// would get none of the sanitizer options of the test, and a report on its
// standard error might end up in a file nobody reads: every child gets the
// test's options plus a log file under build-sanitize/sanitizer-reports/
// named after the test process, and the test program fails at its end
// showing whatever report is there. Outside the sanitizer build all of this
// is empty.
#pragma once

#include <map>
#include <string>

namespace stempeluhr::testing {

// The sanitizer variables for a child process (ASAN_OPTIONS, UBSAN_OPTIONS,
// LSAN_OPTIONS), to add to or replace in its environment; empty outside the
// sanitizer build.
std::map<std::string, std::string> SanitizerEnvironment();

}  // namespace stempeluhr::testing
