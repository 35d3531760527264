/*
 * Implements the non-inline ASCII helpers: lowering, comma lists and bounded decimal parsing.
 */
#include "shell/ascii.h"

#include <charconv>

namespace stempeluhr {

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

// For example, "a, b,,c" gives "a", "b", "c". A trailing comma empties the text, so the loop ends
// without adding an empty entry.
std::vector<std::string_view> CommaList(std::string_view text) {
  std::vector<std::string_view> entries;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = TrimAscii(text.substr(0, comma), kSpaceAndTab);
    if (!entry.empty()) entries.push_back(entry);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return entries;
}

std::optional<long long> DecimalNumber(std::string_view text, long long min, long long max) {
  // from_chars alone would take a leading minus sign.
  if (text.empty() || !IsAsciiDigit(text.front())) return std::nullopt;
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars reports an overflow as an error, and stop != end rejects trailing bytes such as "12
  // ". With min 0 and max 100, "0042" gives 42.
  if (error != std::errc() || stop != end || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace stempeluhr
