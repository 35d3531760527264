// The settings reader over any text: either settings whose keys and values
// are trimmed single-line texts, or the error naming the file and the line,
// never showing a value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "shell/app_error.h"
#include "shell/settings.h"

using stempeluhr::fuzz::Check;

namespace {

bool Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  return text.empty() || (kBlanks.find(text.front()) == std::string_view::npos &&
                          kBlanks.find(text.back()) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string path = "fuzz.conf";
  try {
    const stempeluhr::Settings settings = stempeluhr::Settings::Parse(text, path);
    // Every "key = value" line must be found again under its trimmed key.
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      const std::string_view line = text.substr(start, end - start);
      const std::size_t equals = line.find('=');
      if (equals != std::string_view::npos) {
        std::string_view key = line.substr(0, equals);
        const auto first = key.find_first_not_of(" \t\r");
        if (first != std::string_view::npos && key[first] != '#') {
          key = key.substr(first, key.find_last_not_of(" \t\r") - first + 1);
          Check(settings.Has(key), "every key line is read");
          const std::string& value = settings.Get(key);
          Check(Trimmed(value) && value.find('\n') == std::string::npos, "value trimmed");
        }
      }
      start = end + 1;
    }
  } catch (const stempeluhr::AppError& error) {
    const std::string message = error.what();
    Check(message.starts_with("Settings file \"fuzz.conf\", line ") &&
              message.ends_with(": expected key = value"),
          "the error names file and line only");
  }
  return 0;
}
