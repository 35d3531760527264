// The sanitizer build's reports from the programs a test starts. A report
// on a child's standard error can end up in a log file nobody reads, and a
// child's exit status is not always checked (a FastCGI worker, a server
// stopped at the end of a test): every child gets the test's sanitizer
// variables plus a log file under build-sanitize/sanitizer-reports/ named
// after the test process, and the test program fails at its end showing
// whatever report is there. Outside the sanitizer build all of this is empty.
#pragma once

#include <map>
#include <string>

namespace stempeluhr::testing {

// The sanitizer variables for a child process (ASAN_OPTIONS, UBSAN_OPTIONS,
// LSAN_OPTIONS), to add to or replace in its environment; empty outside the
// sanitizer build.
std::map<std::string, std::string> SanitizerEnvironment();

}  // namespace stempeluhr::testing
