#include "security/session_id.h"

#include <climits>
#include <cstdint>
#include <ctime>

#include "shell/app_error.h"

namespace stempeluhr {

namespace {

constexpr int kFieldDigits = 6;
constexpr std::int64_t kMaxUserNumber = 999999;
// Greater than any difference of two minute values, so that every caller's
// age limit refuses the empty identifier.
constexpr std::int32_t kEmptyIdentifierAge = 32 * 1440;

std::string StateCode(const std::string& last_in) {
  if (last_in == "Z") return "38";
  if (last_in == "K") return "10";
  if (last_in == "G") return "12";
  return "42";
}

std::string StateLetter(const std::string& code) {
  if (code == "38") return "Z";
  if (code == "12") return "G";
  if (code == "10") return "K";
  return "A";
}

// Characters [first, first + count) of `text`, as many as there are.
std::string Field(const std::string& text, std::size_t first, std::size_t count) {
  return first < text.size() ? text.substr(first, count) : std::string();
}

[[noreturn]] void ThrowInvalidInteger(const std::string& text) {
  throw AppError("\"" + text + "\" is an invalid integer");
}

}  // namespace

Clock LocalClock() {
  return [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  };
}

Clock LocalClockAt(std::time_t when) {
  return [when] {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
  };
}

int MinuteOfMonth(const Clock& clock) {
  const std::tm now = clock();
  return now.tm_mday * 1440 + now.tm_hour * 60 + now.tm_min;
}

std::string AddLeadingZeroes(std::int64_t number, int length) {
  // The magnitude as unsigned, so that the most negative number works too.
  const std::uint64_t magnitude =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  std::string digits = std::to_string(magnitude);
  if (static_cast<int>(digits.size()) < length) digits.insert(0, length - digits.size(), '0');
  return number < 0 ? "-" + digits : digits;
}

std::int64_t StrToInt(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos == text.size()) ThrowInvalidInteger(text);
  // The platform's integer is 32 bits wide; anything outside is no integer.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 31 : static_cast<std::uint64_t>(INT32_MAX);
  std::uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') ThrowInvalidInteger(text);
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > limit) ThrowInvalidInteger(text);
  }
  return negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

std::string CodeSessionID(const std::string& last_in, const std::string& id_user,
                          const Clock& clock) {
  const std::int64_t user = StrToInt(id_user);
  // A number outside 0..999999 would not fill the six-digit field exactly and
  // the identifier would decode to another user (or to no number at all).
  if (user < 0 || user > kMaxUserNumber) {
    throw AppError("User number " + id_user + " does not fit into a session identifier");
  }
  return StateCode(last_in) + AddLeadingZeroes(user, kFieldDigits) +
         AddLeadingZeroes(MinuteOfMonth(clock), kFieldDigits);
}

DecodedSessionID DecodeSessionID(const std::string& identifier, const Clock& clock) {
  DecodedSessionID decoded;
  if (identifier.empty()) {
    decoded.age = kEmptyIdentifierAge;
    return decoded;
  }
  decoded.state = StateLetter(Field(identifier, 0, 2));
  decoded.user = std::to_string(StrToInt(Field(identifier, 2, kFieldDigits)));
  const std::int64_t made = StrToInt(Field(identifier, 8, kFieldDigits));
  decoded.age = static_cast<std::int32_t>(MinuteOfMonth(clock) - made);
  return decoded;
}

}  // namespace stempeluhr
