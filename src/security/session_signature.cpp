#include "security/session_signature.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>

#include <cstdint>

#include "shell/app_error.h"

namespace stempeluhr {

namespace {

constexpr std::size_t kSignatureBytes = kSignatureHexDigits / 2;

// The signature of `identifier` as 16 lowercase hex digits.
std::string Signature(std::string_view identifier, std::string_view session_key) {
  // The key is never shown: a message names only the setting.
  if (session_key.empty()) throw AppError("Setting \"session_key\" is empty");
  hmac_sha256_ctx ctx;
  hmac_sha256_set_key(&ctx, session_key.size(),
                      reinterpret_cast<const std::uint8_t*>(session_key.data()));
  hmac_sha256_update(&ctx, identifier.size(),
                     reinterpret_cast<const std::uint8_t*>(identifier.data()));
  std::uint8_t digest[kSignatureBytes];
  // Nettle truncates to the requested length: the first 8 bytes of the MAC.
  hmac_sha256_digest(&ctx, kSignatureBytes, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(kSignatureHexDigits, '0');
  for (std::size_t i = 0; i < kSignatureBytes; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string SignSessionID(std::string_view identifier, std::string_view session_key) {
  return std::string(identifier) + Signature(identifier, session_key);
}

bool CheckSessionSignature(std::string_view signed_identifier, std::string_view session_key) {
  if (signed_identifier.size() != kSessionDigits + kSignatureHexDigits) {
    // Still insist on a configured key, so a missing setting shows as such.
    Signature({}, session_key);
    return false;
  }
  const std::string expected = Signature(signed_identifier.substr(0, kSessionDigits), session_key);
  return memeql_sec(expected.data(), signed_identifier.data() + kSessionDigits,
                    kSignatureHexDigits) != 0;
}

}  // namespace stempeluhr
