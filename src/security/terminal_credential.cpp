/*
 * Derives the stored forms of a terminal's secret and of a person's badge number or PIN.
 * SecretDigest hashes the secret with plain SHA-256, NormalizedCredential checks and upper-cases a
 * typed value, and CredentialDigest takes an HMAC-SHA256 under the terminal key over the kind word
 * and that value; both digests are written out by Hex.
 */
#include "security/terminal_credential.h"

#include <nettle/hmac.h>
#include <nettle/sha2.h>

#include <cstdint>

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace

std::string SecretDigest(std::string_view secret) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, secret.size(), reinterpret_cast<const std::uint8_t*>(secret.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  return Hex(digest, sizeof digest);
}

std::optional<std::string> NormalizedCredential(CredentialKind kind, std::string_view typed) {
  std::string value;
  for (const char c : typed) {
    if (c >= '0' && c <= '9') {
      value += c;
    } else if (kind == CredentialKind::kBadge && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      // Subtracting 32 upper-cases a to f in ASCII: 'c' (99) becomes 'C' (67).
      value += static_cast<char>(c >= 'a' ? c - 32 : c);
    } else {
      return std::nullopt;
    }
  }
  // The length is counted after normalizing: a badge "0a1b" of 4 characters passes, a PIN "12345"
  // of 5 is refused.
  const auto [least, most] = kind == CredentialKind::kBadge ? std::pair{4, 32} : std::pair{6, 12};
  if (value.size() < static_cast<std::size_t>(least) ||
      value.size() > static_cast<std::size_t>(most)) {
    return std::nullopt;
  }
  return value;
}

std::string CredentialDigest(std::string_view key, CredentialKind kind, std::string_view value) {
  if (key.empty()) throw AppError("Setting \"terminal_key\" is empty");
  hmac_sha256_ctx ctx;
  hmac_sha256_set_key(&ctx, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
  // The kind word gives a badge and a PIN with the same digits different digests: "badge:123456"
  // against "pin:123456".
  const std::string message = std::string(CredentialKindWord(kind)) + ":" + std::string(value);
  hmac_sha256_update(&ctx, message.size(), reinterpret_cast<const std::uint8_t*>(message.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  hmac_sha256_digest(&ctx, sizeof digest, digest);
  return Hex(digest, sizeof digest);
}

const char* CredentialKindWord(CredentialKind kind) {
  return kind == CredentialKind::kBadge ? "badge" : "pin";
}

}  // namespace stempeluhr
