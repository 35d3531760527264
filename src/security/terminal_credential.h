// The secrets of the clock at the door: a terminal's address secret, kept
// only as its SHA-256 digest (it has 128 random bits, so a plain digest
// needs no slow hash), and a person's badge number or PIN, kept only as an
// HMAC under the setting terminal_key, so that a scan is one look-up by key
// and the stored value tells no number.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace stempeluhr {

enum class CredentialKind { kBadge, kPin };

// The stored form of a terminal's secret: SHA-256, lower-case hex.
std::string SecretDigest(std::string_view secret);

// A badge number as readers type it (digits or hex letters, 4 to 32, any
// case: upper-cased) or a PIN (6 to 12 digits); nullopt for anything else.
std::optional<std::string> NormalizedCredential(CredentialKind kind, std::string_view typed);

// The stored form of a normalized badge number or PIN: HMAC-SHA256 under
// `key` of "badge:" or "pin:" and the value, lower-case hex. Throws
// AppError for an empty key.
std::string CredentialDigest(std::string_view key, CredentialKind kind, std::string_view value);

// The stored word of a kind: "badge", "pin".
const char* CredentialKindWord(CredentialKind kind);

}  // namespace stempeluhr
