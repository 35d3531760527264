// The Blowfish block operation in the byte order of stored passwords: each
// 4-byte half of a block is read and written least significant byte first.
// Internal to the password cipher (and its tests). The key schedule is run
// once per object; the object wipes its cipher state when it goes.
#pragma once

#include <nettle/blowfish.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stempeluhr {

inline constexpr std::size_t kPasswordBlockSize = BLOWFISH_BLOCK_SIZE;
// Only this many key bytes count; the rest of a longer key is ignored.
inline constexpr std::size_t kPasswordKeyMaxBytes = BLOWFISH_MAX_KEY_SIZE;

class PasswordBlockCipher {
 public:
  // Throws AppError "Empty passphrase is not allowed in constructor" for an
  // empty key; uses the first 56 bytes of a longer one.
  explicit PasswordBlockCipher(std::string_view key);
  ~PasswordBlockCipher();
  PasswordBlockCipher(const PasswordBlockCipher&) = delete;
  PasswordBlockCipher& operator=(const PasswordBlockCipher&) = delete;

  // Enciphers / deciphers the 8 bytes at `block` in place.
  void EncryptBlock(std::uint8_t* block) const;
  void DecryptBlock(std::uint8_t* block) const;

 private:
  blowfish_ctx ctx_;
};

}  // namespace stempeluhr
