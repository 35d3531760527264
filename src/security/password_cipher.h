// The reversible form of stored passwords: length prefix (4 bytes, little
// endian) + password + zero fill, Blowfish-ECB with each 32-bit half read
// least significant byte first, written as uppercase hex. Stored rows rely on
// this format to the byte. The key is the password_key setting.
//
// Deriving Blowfish's key schedule costs about half a million instructions,
// several times the rest of a login: a PasswordCipher derives it once, on
// first use, and whoever serves many requests with one key keeps the object.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "security/password_block.h"

namespace stempeluhr {

std::string StrToHex(std::string_view value);
std::string HexToStr(std::string_view value);

class PasswordCipher {
 public:
  explicit PasswordCipher(std::string_view key) : key_(key) {}
  PasswordCipher(const PasswordCipher&) = delete;
  PasswordCipher& operator=(const PasswordCipher&) = delete;

  // Throws AppError "Empty passphrase is not allowed in constructor" for an
  // empty key (only when there is work to do).
  std::string Encrypt(std::string_view in_strg);
  // Also throws AppError "Stream read error" for a value too short or whose
  // length prefix is larger than the data.
  std::string Decrypt(std::string_view in_strg);

 private:
  // The key schedule, derived at the first block to encipher or decipher.
  const PasswordBlockCipher& Blocks();

  std::string key_;
  std::optional<PasswordBlockCipher> blocks_;
};

// One-off forms for callers that use a key once (tests, tools).
std::string Encrypt(std::string_view in_strg, std::string_view key);
std::string Decrypt(std::string_view in_strg, std::string_view key);

}  // namespace stempeluhr
