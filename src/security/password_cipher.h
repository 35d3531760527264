// The reversible form of stored passwords: length prefix (4 bytes, little
// endian) + password + zero fill, Blowfish-ECB with each 32-bit half read
// least significant byte first, written as uppercase hex. Stored rows rely on
// this format to the byte. The key is the password_key setting.
#pragma once

#include <string>
#include <string_view>

namespace stempeluhr {

std::string StrToHex(std::string_view value);
std::string HexToStr(std::string_view value);

// Throws AppError "Empty passphrase is not allowed in constructor" for an
// empty key (only when there is work to do).
std::string Encrypt(std::string_view in_strg, std::string_view key);
// Also throws AppError "Stream read error" for a value too short or whose
// length prefix is larger than the data.
std::string Decrypt(std::string_view in_strg, std::string_view key);

}  // namespace stempeluhr
