// UTF-8 as the database columns (utf8mb4) accept it: checks and cuts of text
// from outside before it reaches a statement. Pure functions on bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace stempeluhr {

// True when `text` is well-formed UTF-8: no stray continuation bytes, no
// truncated sequences, no overlong forms, no surrogates (U+D800..U+DFFF), no
// code points above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The number of characters of well-formed UTF-8 `text` (the unit in which the
// columns count their width).
std::size_t Utf8Characters(std::string_view text);

// At most `max_bytes` leading bytes of `text`, cut before a character whose
// bytes would not all fit (a sequence is at most 4 bytes, so at most 3 bytes
// more are left out). Text that fits is returned whole.
std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes);

}  // namespace stempeluhr
