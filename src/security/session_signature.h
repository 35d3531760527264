// Signature of session identifiers and activation links: the first 8 bytes of
// HMAC-SHA256(session_key, the 14 digits) as 16 lowercase hex digits, appended
// to the identifier. Without it anyone could write an identifier for any user.
#pragma once

#include <string>
#include <string_view>

namespace stempeluhr {

inline constexpr std::size_t kSessionDigits = 14;
inline constexpr std::size_t kSignatureHexDigits = 16;

// The 14 digits followed by their signature (30 characters).
std::string SignSessionID(std::string_view identifier, std::string_view session_key);

// True when `signed_identifier` is exactly 14 characters plus their correct
// signature; compared in constant time.
bool CheckSessionSignature(std::string_view signed_identifier, std::string_view session_key);

}  // namespace stempeluhr
