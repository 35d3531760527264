/*
 * Turns database text and times into what the operator's terminal shows. EscapedText makes control
 * characters and malformed UTF-8 visible as escapes. The Iso functions print times to the minute
 * or second, and AgeText prints a duration. TextTable lines up columns by counting UTF-8
 * characters rather than bytes.
 */
#include "operator_text.h"

#include <algorithm>
#include <cstdio>

#include "security/utf8.h"

namespace stempeluhr::admin {
namespace {

std::size_t Characters(const std::string& text) {
  // Every byte but the continuation bytes of UTF-8 starts a character.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// The length of the UTF-8 sequence that begins at `at`, or 0 when the bytes
// there are no well-formed character.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The length is read from the lead byte alone and then confirmed by IsValidUtf8; a sequence
  // running past the end of the text gives 0.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (at + length > text.size() || !IsValidUtf8(text.substr(at, length))) return 0;
  return length;
}

std::string Hex(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string EscapedText(std::string_view text) {
  std::string shown;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      const std::size_t length = SequenceLength(text, at);
      // A byte that starts no valid character is shown in hex, e.g. 0xFF as \xff, and the scan
      // goes on at the next byte.
      if (length == 0) {
        shown += Hex("\\x%02x", c);
        ++at;
      } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
        // U+0080..U+009F: the C1 controls, which some terminals obey too.
        shown += Hex("\\u%04x", static_cast<unsigned char>(text[at + 1]));
        at += 2;
      } else {
        shown.append(text, at, length);
        at += length;
      }
      continue;
    }
    switch (c) {
      case '\\':
        // The backslash is doubled so an escape in the output cannot be confused with the same
        // characters in the text.
        shown += "\\\\";
        break;
      case '\0':
        shown += "\\0";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\n':
        shown += "\\n";
        break;
      case '\r':
        shown += "\\r";
        break;
      default:
        // Other C0 controls and DEL become hex escapes, e.g. byte 0x07 as \x07.
        if (c < 0x20 || c == 0x7F) {
          shown += Hex("\\x%02x", c);
        } else {
          shown += static_cast<char>(c);
        }
    }
    ++at;
  }
  return shown;
}

std::string IsoMinute(const DateTime& value) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", value.year, value.month, value.day,
                value.hour, value.minute);
  return text;
}

std::string IsoDateTime(const DateTime& value) {
  char text[8];
  std::snprintf(text, sizeof text, ":%02d", value.second);
  return IsoMinute(value) + text;
}

std::string IsoMinuteOr(const std::optional<DateTime>& value, const std::string& none) {
  return value ? IsoMinute(*value) : none;
}

std::string AgeText(std::int64_t seconds) {
  if (seconds < 0) return "in the future";
  // Seconds below a minute are dropped: 90061 seconds are 1501 minutes, that is 1 day, 1 hour and
  // 1 minute, shown as "1 d 1 h 01 min"; 59 seconds show as "0 min".
  const std::int64_t minutes = seconds / 60;
  const std::int64_t days = minutes / (24 * 60);
  const std::int64_t hours = minutes / 60 % 24;
  char text[64];
  if (days > 0) {
    std::snprintf(text, sizeof text, "%lld d %lld h %02lld min", static_cast<long long>(days),
                  static_cast<long long>(hours), static_cast<long long>(minutes % 60));
  } else if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld h %02lld min", static_cast<long long>(hours),
                  static_cast<long long>(minutes % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld min", static_cast<long long>(minutes));
  }
  return text;
}

std::string TextTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    // Rows may differ in length; widths grow to the longest row and each column takes its widest
    // cell.
    if (widths.size() < row.size()) widths.resize(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], Characters(row[i]));
    }
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line.append(widths[i] - Characters(row[i]) + 2, ' ');
    }
    // Trailing spaces are removed; a line of spaces only becomes empty, since npos + 1 is 0.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

}  // namespace stempeluhr::admin
