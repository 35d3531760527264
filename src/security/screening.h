// Screening of typed text before it is stored, and the client address.
#pragma once

#include <string>
#include <string_view>

namespace stempeluhr {

struct Request;

// `s1` with every occurrence of `s2` replaced by `s3`, left to right, exact,
// without overlap; the inserted text is not searched again.
std::string SUpdate(std::string_view s1, std::string_view s2, std::string_view s3);

// Removes ' " ; and gives the empty text when the upper-cased text (before
// the semicolons go) holds " AND", "AND", "DROP", "OR 1", "LIKE" or "WHERE 1"
// as a whole word: bounded by the text's ends or by a character that is not a
// letter or digit ("a like b", "OR 1=1"; not "Alexander", "Tor 1").
std::string SecuredStr(std::string_view s);

// `s` with ' " ; removed: what SecuredStr stores for a text it lets pass.
std::string WithoutScreenedCharacters(std::string_view s);

// The first non-empty of X_FORWARDED_FOR, CLIENT_IP, REMOTE_ADDR (the last
// even when empty), each cut to at most 255 bytes on a UTF-8 character
// boundary; read through the request.
std::string GetIP(const Request& request);

// The trimmed text: bytes 0..32 removed from both ends.
std::string Trimmed(std::string_view text);

}  // namespace stempeluhr
