// How the operator's tool writes times, ages and tables: ISO dates (the
// operator's messages are English), aligned columns for a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// The rows (the first is the heading) as columns padded to their widest
// cell, counted in characters of UTF-8 text, two spaces apart; "\n" after
// each row, no trailing blanks.
std::string TextTable(const std::vector<std::vector<std::string>>& rows);

}  // namespace stempeluhr::admin
