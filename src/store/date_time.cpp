#include "store/date_time.h"

#include <charconv>
#include <cstdio>

namespace stempeluhr {
namespace {

// Reads exactly `width` decimal digits at `pos`.
bool ReadNumber(std::string_view text, std::size_t pos, std::size_t width, int& out) {
  if (pos + width > text.size()) return false;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  std::from_chars(text.data() + pos, text.data() + pos + width, out);
  return true;
}

}  // namespace

std::string SqlDateTime(const DateTime& value) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", value.year, value.month,
                value.day, value.hour, value.minute, value.second);
  return text;
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
  DateTime value;
  if (!ReadNumber(text, 0, 4, value.year) || text.size() < 10 || text[4] != '-' ||
      !ReadNumber(text, 5, 2, value.month) || text[7] != '-' ||
      !ReadNumber(text, 8, 2, value.day)) {
    return std::nullopt;
  }
  if (text.size() > 10) {
    if (text.size() < 19 || text[10] != ' ' || !ReadNumber(text, 11, 2, value.hour) ||
        text[13] != ':' || !ReadNumber(text, 14, 2, value.minute) || text[16] != ':' ||
        !ReadNumber(text, 17, 2, value.second)) {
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
  char text[64];
  int length = std::snprintf(text, sizeof text, "%d-%d-%02d", v.day, v.month, v.year % 100);
  if (v.hour != 0 || v.minute != 0 || v.second != 0) {
    length += std::snprintf(text + length, sizeof text - length, " %02d:%02d:%02d", v.hour,
                            v.minute, v.second);
  }
  return std::string(text, length);
}

std::string DateTimeDigits(const std::optional<DateTime>& value) {
  if (!value) return std::string(14, '0');
  const DateTime& v = *value;
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", v.year, v.month,
                                   v.day, v.hour, v.minute, v.second);
  return std::string(text, length);
}

}  // namespace stempeluhr
