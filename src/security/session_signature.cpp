/*
 * Signs and checks the 54-character session identifiers with a truncated HMAC-SHA256, and derives
 * the bindings stamped into them. SessionSigner keys an HMAC context once. Sign appends
 * Signature's 16 hex digits to the 38 digits built from the identifier and the stamp. Check
 * recomputes that signature over the first 38 characters and parses the stamp only after it
 * matches. The free functions wrap a one-off SessionSigner, hash text into 40-bit bindings and
 * turn an issue time into an age.
 */
#include "security/session_signature.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/sha2.h>
#include <string.h>

#include <algorithm>
#include <cstdint>

#include "security/session_id.h"
#include "shell/app_error.h"

namespace stempeluhr {

namespace {

constexpr std::size_t kSignatureBytes = kSignatureHexDigits / 2;
constexpr std::size_t kSignedDigits = kSessionDigits + kStampDigits;
// The largest value 10 digits hold, so the padded issue time never grows an eleventh digit that
// would shift the purpose digit.
constexpr std::int64_t kMaxIssueTime = 9'999'999'999;

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool KnownPurpose(char digit) { return digit >= '1' && digit <= '6'; }

// Its callers pass only digits already checked by AllDigits; 13 digits stay below 2^64, so the
// value cannot wrap.
std::uint64_t DecimalValue(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

}  // namespace

SessionSigner::SessionSigner(std::string_view session_key) : has_key_(!session_key.empty()) {
  // Setting the key hashes two blocks, as much as a signature itself: done
  // once here, and the keyed context copied for each signature.
  hmac_sha256_set_key(&keyed_, session_key.size(),
                      reinterpret_cast<const std::uint8_t*>(session_key.data()));
}

SessionSigner::~SessionSigner() { explicit_bzero(&keyed_, sizeof keyed_); }

std::string SessionSigner::Signature(std::string_view signed_part) const {
  // The key is never shown: a message names only the setting.
  if (!has_key_) throw AppError("Setting \"session_key\" is empty");
  // A copy, so keyed_ itself is never advanced and the const methods can sign any number of times.
  hmac_sha256_ctx ctx = keyed_;
  hmac_sha256_update(&ctx, signed_part.size(),
                     reinterpret_cast<const std::uint8_t*>(signed_part.data()));
  std::uint8_t digest[kSignatureBytes];
  // Nettle truncates to the requested length: the first 8 bytes of the MAC.
  hmac_sha256_digest(&ctx, kSignatureBytes, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  // 8 bytes fill 16 hex digits, high nibble first: a byte 0xA3 writes 'a' then '3'.
  std::string hex(kSignatureHexDigits, '0');
  for (std::size_t i = 0; i < kSignatureBytes; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string SessionSigner::Sign(std::string_view identifier, const IdentifierStamp& stamp) const {
  if (identifier.size() != kSessionDigits) {
    throw AppError("A session identifier has 14 characters, not " +
                   std::to_string(identifier.size()));
  }
  if (stamp.issued_at < 0 || stamp.issued_at > kMaxIssueTime || stamp.binding > kMaxBinding ||
      !KnownPurpose(static_cast<char>(stamp.purpose))) {
    throw AppError("The issue time or state of a session identifier does not fit its fields");
  }
  std::string signed_part(identifier);
  // Example: issued_at 1700000000 stays "1700000000" and binding 42 becomes "0000000000042"; with
  // the purpose digit the signed part has 14 + 10 + 1 + 13 = 38 digits.
  signed_part += AddLeadingZeroes(stamp.issued_at, static_cast<int>(kIssueTimeDigits));
  signed_part += static_cast<char>(stamp.purpose);
  signed_part += AddLeadingZeroes(static_cast<std::int64_t>(stamp.binding),
                                  static_cast<int>(kBindingDigits));
  return signed_part + Signature(signed_part);
}

std::optional<IdentifierStamp> SessionSigner::Check(std::string_view signed_identifier) const {
  // The start is capped at the input's size, so substr on a short input gives an empty view
  // instead of throwing; the length test below then refuses it before any digit is read.
  const std::string_view stamp_digits = signed_identifier.substr(
      std::min(kSessionDigits, signed_identifier.size()), kStampDigits);
  if (signed_identifier.size() != kSignedIdentifierSize || !AllDigits(stamp_digits) ||
      !KnownPurpose(stamp_digits[kIssueTimeDigits])) {
    // Still insist on a configured key, so a missing setting shows as such.
    Signature({});
    return std::nullopt;
  }
  const std::string expected = Signature(signed_identifier.substr(0, kSignedDigits));
  const char* signature = signed_identifier.data() + kSignedDigits;
  // memeql_sec gives 1 for equal bytes, so 0 means the signature does not match.
  if (memeql_sec(expected.data(), signature, kSignatureHexDigits) == 0) return std::nullopt;
  IdentifierStamp stamp;
  stamp.issued_at = static_cast<std::int64_t>(DecimalValue(stamp_digits.substr(0, kIssueTimeDigits)));
  stamp.purpose = static_cast<IdentifierPurpose>(stamp_digits[kIssueTimeDigits]);
  stamp.binding = DecimalValue(stamp_digits.substr(kIssueTimeDigits + kPurposeDigits));
  return stamp;
}

namespace {

std::uint64_t TextBinding(std::string_view text) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::uint8_t digest[5];
  sha256_digest(&ctx, sizeof digest, digest);
  std::uint64_t value = 0;
  // The 5 digest bytes are read big-endian: bytes 01 02 03 04 05 give 0x0102030405.
  for (std::uint8_t byte : digest) value = value << 8 | byte;
  return value;  // below 2^40, well inside the 13 digits
}

}  // namespace

std::uint64_t PasswordResetBinding(std::string_view password_changes,
                                   std::string_view stored_password) {
  // The change count and the stored form are joined by a blank, so a new count or a new stored
  // password gives another binding.
  return TextBinding(std::string(password_changes) + " " + std::string(stored_password));
}

std::uint64_t MailConfirmationBinding(std::string_view waiting_address) {
  return TextBinding(waiting_address);
}

std::uint64_t TerminalStepBinding(std::int64_t terminal, std::uint64_t session_counter) {
  return TextBinding("terminal " + std::to_string(terminal) + " " + std::to_string(session_counter));
}

std::string SignSessionID(std::string_view identifier, const IdentifierStamp& stamp,
                          std::string_view session_key) {
  return SessionSigner(session_key).Sign(identifier, stamp);
}

std::optional<IdentifierStamp> CheckSessionSignature(std::string_view signed_identifier,
                                                     std::string_view session_key) {
  return SessionSigner(session_key).Check(signed_identifier);
}

std::int32_t AgeMinutes(const IdentifierStamp& stamp, std::time_t now) {
  const std::int64_t elapsed = static_cast<std::int64_t>(now) - stamp.issued_at;
  // Rounded up (towards +infinity), so the age limit counts seconds exactly.
  const std::int64_t minutes = elapsed >= 0 ? (elapsed + 59) / 60 : -(-elapsed / 60);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(minutes, INT32_MIN, INT32_MAX));
}

bool IssuedAheadOf(const IdentifierStamp& stamp, std::time_t now) {
  // Example: an issue time 61 seconds after `now` is refused, one 60 seconds after is not.
  return stamp.issued_at - static_cast<std::int64_t>(now) > kClockSkewSeconds;
}

}  // namespace stempeluhr
