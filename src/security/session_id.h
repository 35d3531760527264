// The session identifier that carries a visit from page to page: 14 digits,
// state code (2), user number (6), minute of the month when made (6). Its age
// in minutes is what the actions check. The clock is passed in so that tests
// can fix it; production code uses LocalClock().
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace stempeluhr {

// Gives the current local date and time (only mday, hour and min are used).
using Clock = std::function<std::tm()>;
Clock LocalClock();
// A clock standing at `when` in local time: the 14 digits and the signed
// issue time of one identifier come from one reading.
Clock LocalClockAt(std::time_t when);

// day * 1440 + hour * 60 + minute, from one reading of `clock` (the
// identifier's own minute count, ITime in the first version).
int MinuteOfMonth(const Clock& clock);

// Decimal form of `number` with at least `length` digits, zeros in front; a
// minus sign stays in front of the zeros.
std::string AddLeadingZeroes(std::int64_t number, int length);

// Signed decimal integer conversion: leading blanks/tabs and a sign allowed,
// nothing else; the value must fit 32 bits. Throws AppError
// "\"<text>\" is an invalid integer".
std::int64_t StrToInt(const std::string& text);

// "Z" -> "38", "K" -> "10", "G" -> "12", anything else -> "42", then the user
// number (6 digits) and the minute value (6 digits). Throws the integer error
// when `id_user` is not a number, and an AppError when it is negative or above
// 999999 (the six-digit field would decode to another user).
std::string CodeSessionID(const std::string& last_in, const std::string& id_user,
                          const Clock& clock);

// What the 14 digits of an identifier say.
struct DecodedSessionID {
  std::string state;  // the state letter; empty for an empty identifier
  std::string user;   // the user number without leading zeros
  // Minutes: the current minute value minus the identifier's; 46080 (older
  // than any limit) for an empty identifier.
  std::int32_t age = 0;
};

// Decodes `identifier` (anything after its 14th character is ignored). A
// field that is not a number throws the integer error.
DecodedSessionID DecodeSessionID(const std::string& identifier, const Clock& clock);

}  // namespace stempeluhr
