// Byte-wise helpers for the ASCII parts of texts: letter case, blanks and
// decimal digits in protocol words, settings, column names and dates. A byte
// outside ASCII is never a letter, blank or digit here and passes unchanged;
// nothing depends on the locale. Pure: no I/O, no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr {

// --- Letter case ---

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with A-Z turned into a-z.
std::string AsciiLowered(std::string_view text);

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// --- Blanks ---

// What each kind of text counts as blank around a value: a header parameter
// or a host list takes space and tab; a settings line also a carriage return
// (a file written on Windows).
inline constexpr std::string_view kSpaceAndTab = " \t";
inline constexpr std::string_view kSpaceTabAndReturn = " \t\r";

// `text` without the bytes of `blanks` at either end.
constexpr std::string_view TrimAscii(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// `text` without the bytes 0 to 32 (control characters and space) at either
// end: what a typed name or password loses.
constexpr std::string_view TrimControlsAndSpaces(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

// True when `text` holds an ASCII control character (bytes 0 to 31 and 127:
// NUL, TAB, CR, LF, ESC, DEL, ...) anywhere. Bytes of UTF-8 characters never
// count.
constexpr bool ContainsAsciiControl(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return true;
  }
  return false;
}

// The entries of a comma-separated list ("a, b,,c"), blanks around each
// dropped, empty entries skipped. Views into `text`.
std::vector<std::string_view> CommaList(std::string_view text);

// --- Decimal digits ---

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// True when every byte is a digit (also for the empty text).
constexpr bool AllAsciiDigits(std::string_view text) {
  for (char c : text) {
    if (!IsAsciiDigit(c)) return false;
  }
  return true;
}

// Reads exactly `width` digits (at most 9) at `pos` into `out`, as in a date
// "2026-03-05". False, with `out` unchanged, when the text is too short or
// one of them is not a digit.
constexpr bool ReadDigits(std::string_view text, std::size_t pos, std::size_t width, int& out) {
  if (pos > text.size() || width > text.size() - pos) return false;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (!IsAsciiDigit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  out = value;
  return true;
}

// The number that `text` writes as plain decimal digits, when it lies from
// `min` to `max`. Nothing for an empty text, a sign, a blank, any other byte
// before, among or after the digits, or a value out of range (also one too
// large for any integer type).
std::optional<long long> DecimalNumber(std::string_view text, long long min, long long max);

}  // namespace stempeluhr
