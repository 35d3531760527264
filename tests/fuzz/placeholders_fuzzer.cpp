// The placeholder engine: any template and values either fill or give one of
// its two errors; the output stays within what the placeholders allow (a
// width or precision of at most 4096 characters), and a precision never cuts
// a UTF-8 character.
// Input: the template, then the values, separated by zero bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "security/utf8.h"
#include "shell/app_error.h"
#include "shell/placeholders.h"

using stempeluhr::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  for (;;) {
    const auto zero = input.find('\0');
    pieces.emplace_back(input.substr(0, zero));
    if (zero == std::string_view::npos) break;
    input.remove_prefix(zero + 1);
  }
  const std::string template_text = pieces.front();
  const std::vector<std::string> values(pieces.begin() + 1, pieces.end());

  std::string out;
  try {
    out = stempeluhr::FormatTemplate(template_text, values);
  } catch (const stempeluhr::AppError& error) {
    const std::string message = error.what();
    Check(message == "Invalid argument index in format \"" + template_text + "\"" ||
              message == "Invalid format specifier : \"" + template_text + "\"",
          "one of the two messages, with the whole template");
    return 0;
  }

  std::size_t longest_value = 0;
  bool all_utf8 = stempeluhr::IsValidUtf8(template_text);
  for (const auto& value : values) {
    longest_value = std::max(longest_value, value.size());
    all_utf8 = all_utf8 && stempeluhr::IsValidUtf8(value);
  }
  std::size_t placeholders = 0;
  for (char c : template_text) placeholders += c == '%' ? 1 : 0;
  Check(out.size() <= template_text.size() +
                          placeholders * (longest_value + stempeluhr::kMaxPlaceholderWidth),
        "output bounded by the widths");
  if (all_utf8) Check(stempeluhr::IsValidUtf8(out), "valid UTF-8 in, valid UTF-8 out");
  return 0;
}
