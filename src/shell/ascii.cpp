#include "shell/ascii.h"

#include <charconv>

namespace stempeluhr {

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

std::optional<long long> DecimalNumber(std::string_view text, long long min, long long max) {
  // from_chars alone would take a leading minus sign.
  if (text.empty() || !IsAsciiDigit(text.front())) return std::nullopt;
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace stempeluhr
