// The password cipher: every password comes back from its stored form, and
// a damaged stored value (any text at all) is read or refused with an
// AppError, never with a crash.
// Input: one byte giving the key length, the key, then the password.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "security/password_cipher.h"
#include "shell/app_error.h"

using stempeluhr::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t key_length = std::min<std::size_t>(data[0] % 64, size - 1);
  const std::string key = input.substr(1, key_length);
  const std::string rest = input.substr(1 + key_length);

  if (!key.empty()) {
    const std::string stored = stempeluhr::Encrypt(rest, key);
    Check(stored.size() % 16 == 0, "stored form is whole blocks of hex");
    Check(stempeluhr::Decrypt(stored, key) == rest, "round trip");
  }
  Check(stempeluhr::HexToStr(stempeluhr::StrToHex(rest)) == rest, "hex round trip");

  // The rest as a stored value that was damaged or written by someone else.
  try {
    const std::string plain = stempeluhr::Decrypt(rest, key);
    Check(plain.size() <= rest.size() / 2, "no more bytes than were stored");
  } catch (const stempeluhr::AppError&) {
  }
  return 0;
}
