// How the operator's tool writes times, ages, stored texts and tables: ISO
// dates (the operator's messages are English), aligned columns for a
// terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/date_time.h"

namespace stempeluhr::admin {

// "2026-03-29 08:05" and, as the database takes it, "2026-03-29 08:05:00".
std::string IsoMinute(const DateTime& value);
std::string IsoDateTime(const DateTime& value);
// IsoMinute of a value, or `none` without one.
std::string IsoMinuteOr(const std::optional<DateTime>& value, const std::string& none);

// "45 min", "9 h 05 min", "3 d 2 h 00 min"; a negative age is "in the future".
std::string AgeText(std::int64_t seconds);

// A stored name or mail address as the terminal may show it: whoever
// registered it chose every byte. Control characters are written as escapes
// ("\x1b", "\r", "\n", "\t", "\0"; C1 controls as "\u009b"), bytes that
// are no UTF-8 as "\xff", and a backslash is doubled, so that a name can
// neither retitle the terminal nor fake a row of a table, and two different
// names never look alike. Other UTF-8 ("Jürgen") is left as it is.
std::string EscapedText(std::string_view text);

// The rows (the first is the heading) as columns padded to their widest
// cell, counted in characters of UTF-8 text, two spaces apart; "\n" after
// each row, no trailing blanks.
std::string TextTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace stempeluhr::admin
