#include "support/sanitizer_reports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/child_process.h"

namespace stempeluhr::testing {
namespace {

#ifdef __SANITIZE_ADDRESS__
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

const std::string& ReportsDir() {
  static const std::string dir = std::string(STEMPELUHR_BINARY_DIR) + "/sanitizer-reports";
  return dir;
}

// The sanitizers append ".<pid>" of the process that reports.
std::string ReportPrefix() { return "test-" + std::to_string(getpid()); }

// Fails the test program when a process it started (or one of theirs, such
// as a FastCGI worker) wrote a report. Runs after every test and suite has
// ended, so the FastCGI servers of the fixtures have been stopped.
class ChildReportCheck : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(ReportsDir(), ignored)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(ReportPrefix() + ".")) {
        ADD_FAILURE() << "sanitizer report of a child process (" << entry.path().string()
                      << "):\n"
                      << FileText(entry.path().string());
      }
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kChildReportCheck =
    kSanitized ? ::testing::AddGlobalTestEnvironment(new ChildReportCheck) : nullptr;

}  // namespace

std::map<std::string, std::string> SanitizerEnvironment() {
  if (!kSanitized) return {};
  std::filesystem::create_directories(ReportsDir());
  const std::string log = ":log_path=" + ReportsDir() + "/" + ReportPrefix();
  std::map<std::string, std::string> environment;
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    std::string options = value != nullptr ? value : "";
    if (std::string_view(name) != "LSAN_OPTIONS") options += log;
    if (!options.empty()) environment[name] = options;
  }
  return environment;
}

}  // namespace stempeluhr::testing
