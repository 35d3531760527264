#include "security/password_block.h"

#include <algorithm>
#include <cstring>

#include "shell/app_error.h"

namespace stempeluhr {

namespace {

// Nettle reads and writes each half most significant byte first; the stored
// form has them least significant byte first.
void SwapHalves(std::uint8_t* block) {
  std::reverse(block, block + 4);
  std::reverse(block + 4, block + 8);
}

}  // namespace

PasswordBlockCipher::PasswordBlockCipher(std::string_view key) {
  if (key.empty()) throw AppError("Empty passphrase is not allowed in constructor");
  const std::size_t length = std::min(key.size(), kPasswordKeyMaxBytes);
  // The result only reports a weak key. The stored format never rejected
  // weak keys, and the schedule is complete either way.
  (void)blowfish_set_key(&ctx_, length, reinterpret_cast<const std::uint8_t*>(key.data()));
}

PasswordBlockCipher::~PasswordBlockCipher() { explicit_bzero(&ctx_, sizeof ctx_); }

void PasswordBlockCipher::EncryptBlock(std::uint8_t* block) const {
  SwapHalves(block);
  blowfish_encrypt(&ctx_, kPasswordBlockSize, block, block);
  SwapHalves(block);
}

void PasswordBlockCipher::DecryptBlock(std::uint8_t* block) const {
  SwapHalves(block);
  blowfish_decrypt(&ctx_, kPasswordBlockSize, block, block);
  SwapHalves(block);
}

}  // namespace stempeluhr
