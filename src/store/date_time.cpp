#include "store/date_time.h"

#include <charconv>
#include <iterator>

#include "shell/ascii.h"

namespace stempeluhr {
namespace {

// Appends `value` as printf's "%0<width>d" would: zeros after the sign up
// to `width` characters. Formatting by hand keeps printf's machinery out of
// every fetched row.
void AppendPadded(std::string& out, int value, int width) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const bool negative = value < 0;
  if (negative) out += '-';
  for (int length = static_cast<int>(end - digits); length < width; ++length) out += '0';
  out.append(digits + (negative ? 1 : 0), end);
}

// Year (four digits), month, day, hour, minute and second (two each), the
// fields joined by the characters of `separators` (five of them, or none).
std::string PaddedDateTime(const DateTime& v, std::string_view separators) {
  const int fields[] = {v.year, v.month, v.day, v.hour, v.minute, v.second};
  std::string text;
  text.reserve(19);
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i > 0 && !separators.empty()) text += separators[i - 1];
    AppendPadded(text, fields[i], i == 0 ? 4 : 2);
  }
  return text;
}

}  // namespace

std::string SqlDateTime(const DateTime& value) { return PaddedDateTime(value, "-- ::"); }

std::optional<DateTime> ParseDateTime(std::string_view text) {
  DateTime value;
  if (!ReadDigits(text, 0, 4, value.year) || text.size() < 10 || text[4] != '-' ||
      !ReadDigits(text, 5, 2, value.month) || text[7] != '-' ||
      !ReadDigits(text, 8, 2, value.day)) {
    return std::nullopt;
  }
  if (text.size() > 10) {
    if (text.size() < 19 || text[10] != ' ' || !ReadDigits(text, 11, 2, value.hour) ||
        text[13] != ':' || !ReadDigits(text, 14, 2, value.minute) || text[16] != ':' ||
        !ReadDigits(text, 17, 2, value.second)) {
      return std::nullopt;
    }
    if (text.size() > 19 && text[19] != '.') return std::nullopt;
  }
  // The zero date (and dates with a zero month or day, which a lenient
  // server mode lets through) name no day: treat them as no value.
  if (value.year == 0 || value.month < 1 || value.month > 12 || value.day < 1 || value.day > 31 ||
      value.hour > 23 || value.minute > 59 || value.second > 59) {
    return std::nullopt;
  }
  return value;
}

std::string DateTimeText(const std::optional<DateTime>& value) {
  if (!value) return "";
  const DateTime& v = *value;
  std::string text;
  AppendPadded(text, v.day, 1);
  text += '-';
  AppendPadded(text, v.month, 1);
  text += '-';
  AppendPadded(text, v.year % 100, 2);
  if (v.hour != 0 || v.minute != 0 || v.second != 0) {
    text += ' ';
    AppendPadded(text, v.hour, 2);
    text += ':';
    AppendPadded(text, v.minute, 2);
    text += ':';
    AppendPadded(text, v.second, 2);
  }
  return text;
}

std::string DateTimeDigits(const std::optional<DateTime>& value) {
  if (!value) return std::string(14, '0');
  return PaddedDateTime(*value, "");
}

}  // namespace stempeluhr
