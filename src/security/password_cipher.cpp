#include "security/password_cipher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "security/password_block.h"
#include "shell/app_error.h"

namespace stempeluhr {

namespace {

constexpr std::size_t kPrefixBytes = 4;

// A byte buffer that is wiped when it goes: it holds a plain password.
class PlainBuffer {
 public:
  explicit PlainBuffer(std::size_t size) : bytes_(size, 0) {}
  // An empty vector may hold no storage at all, and explicit_bzero must not
  // be given a null pointer even for zero bytes.
  ~PlainBuffer() {
    if (!bytes_.empty()) explicit_bzero(bytes_.data(), bytes_.size());
  }
  PlainBuffer(const PlainBuffer&) = delete;
  PlainBuffer& operator=(const PlainBuffer&) = delete;

  std::uint8_t* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::size_t RoundUpToBlock(std::size_t n) {
  return (n + kPasswordBlockSize - 1) / kPasswordBlockSize * kPasswordBlockSize;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string StrToHex(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(value.size() * 2);
  for (unsigned char byte : value) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

std::string HexToStr(std::string_view value) {
  // The length follows the text alone; from the first character that is not a
  // hex digit on, the bytes stay zero (only damaged values get there).
  std::string bytes(value.size() / 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigitValue(value[2 * i]);
    const int low = HexDigitValue(value[2 * i + 1]);
    if (high < 0 || low < 0) break;
    bytes[i] = static_cast<char>(high << 4 | low);
  }
  return bytes;
}

const PasswordBlockCipher& PasswordCipher::Blocks() {
  if (!blocks_) blocks_.emplace(key_);  // throws for an empty key, leaving nothing kept
  return *blocks_;
}

std::string PasswordCipher::Encrypt(std::string_view in_strg) {
  if (in_strg.empty()) return {};
  PlainBuffer frame(RoundUpToBlock(kPrefixBytes + in_strg.size()));
  // The length as a signed 32-bit number, least significant byte first.
  const auto length = static_cast<std::uint32_t>(in_strg.size());
  for (std::size_t i = 0; i < kPrefixBytes; ++i) frame.data()[i] = (length >> (8 * i)) & 0xFF;
  std::memcpy(frame.data() + kPrefixBytes, in_strg.data(), in_strg.size());

  const PasswordBlockCipher& cipher = Blocks();
  for (std::size_t at = 0; at < frame.size(); at += kPasswordBlockSize) {
    cipher.EncryptBlock(frame.data() + at);
  }
  return StrToHex({reinterpret_cast<const char*>(frame.data()), frame.size()});
}

std::string PasswordCipher::Decrypt(std::string_view in_strg) {
  if (in_strg.empty()) return {};
  const std::string cipher_bytes = HexToStr(in_strg);
  const PasswordBlockCipher& cipher = Blocks();
  // A single hex digit gives no byte at all: nothing to decipher, and no
  // length prefix to read.
  if (cipher_bytes.empty()) throw AppError("Stream read error");

  // A last partial block is completed with zero bytes before deciphering.
  PlainBuffer plain(RoundUpToBlock(cipher_bytes.size()));
  std::copy(cipher_bytes.begin(), cipher_bytes.end(), plain.data());
  for (std::size_t at = 0; at < plain.size(); at += kPasswordBlockSize) {
    cipher.DecryptBlock(plain.data() + at);
  }

  if (plain.size() < kPrefixBytes) throw AppError("Stream read error");
  std::uint32_t raw_length = 0;
  for (std::size_t i = 0; i < kPrefixBytes; ++i) {
    raw_length |= static_cast<std::uint32_t>(plain.data()[i]) << (8 * i);
  }
  const auto length = static_cast<std::int32_t>(raw_length);
  if (length <= 0) return {};
  // Checked before anything is sized from the prefix: a damaged value may
  // claim up to 2 GiB.
  if (static_cast<std::size_t>(length) > plain.size() - kPrefixBytes) {
    throw AppError("Stream read error");
  }
  return std::string(reinterpret_cast<const char*>(plain.data()) + kPrefixBytes,
                     static_cast<std::size_t>(length));
}

std::string Encrypt(std::string_view in_strg, std::string_view key) {
  return PasswordCipher(key).Encrypt(in_strg);
}

std::string Decrypt(std::string_view in_strg, std::string_view key) {
  return PasswordCipher(key).Decrypt(in_strg);
}

}  // namespace stempeluhr
