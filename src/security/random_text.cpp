/*
 * Turns kernel random bytes into lower-case hex text and decimal digits. Both public functions
 * draw through RandomBytes, which calls getrandom until the buffer is full and throws AppError
 * when a call yields nothing.
 */
#include "security/random_text.h"

#include <sys/random.h>

#include <cstdint>
#include <vector>

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::size_t filled = 0;
  while (filled < count) {
    // getrandom may deliver fewer bytes than asked, so each call fills only what is still missing,
    // starting at `filled`.
    const ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got <= 0) throw AppError("No random bytes from the kernel");
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

}  // namespace

std::string RandomHex(std::size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : RandomBytes(bytes)) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

std::string RandomDigits(std::size_t count) {
  std::string digits;
  while (digits.size() < count) {
    // Bytes of 250 and more are dropped, so that every digit is as likely.
    for (const std::uint8_t byte : RandomBytes(count)) {
      // 250 is 25 times 10, so the kept bytes 0..249 give each digit 25 times; byte 247 gives '7'.
      if (byte < 250 && digits.size() < count) digits += static_cast<char>('0' + byte % 10);
    }
  }
  return digits;
}

}  // namespace stempeluhr
