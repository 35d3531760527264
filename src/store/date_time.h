// A calendar date and time as the server stores it (DATETIME), read from the
// server's text form, and the date-time text in which users see it. Plain
// values and pure functions: no clock, no time zone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stempeluhr {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Reads the server's text "YYYY-MM-DD HH:MM:SS" (fractions of a second are
// dropped; a date alone is midnight). The server's zero date
// "0000-00-00 00:00:00" means no date and gives nullopt, as does any text
// that is not a date and time.
std::optional<DateTime> ParseDateTime(std::string_view text);

// The server's text "YYYY-MM-DD HH:MM:SS" of a value, for a bound parameter
// that a DATETIME column is compared with.
std::string SqlDateTime(const DateTime& value);

// The date-time text users read: "5-3-14 09:07:03" (day and month without
// leading zero, year modulo 100 with leading zero, 24-hour time); exactly
// midnight gives the date alone; no value gives the empty text.
std::string DateTimeText(const std::optional<DateTime>& value);

// The 14 digits "YYYYMMDDhhmmss" of a stored value, 14 zeros for none: the
// form in which a session identifier carries the user row's LastTime.
std::string DateTimeDigits(const std::optional<DateTime>& value);

}  // namespace stempeluhr
