// Random text from the kernel (getrandom) for secrets: a terminal's address,
// a password nobody knows, a PIN.
#pragma once

#include <cstddef>
#include <string>

namespace stempeluhr {

// `bytes` random bytes as lower-case hex. Throws AppError when the kernel
// gives none.
std::string RandomHex(std::size_t bytes);

// `count` random decimal digits, each equally likely.
std::string RandomDigits(std::size_t count);

}  // namespace stempeluhr
