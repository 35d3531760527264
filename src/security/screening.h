// Screening of typed text before it is stored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr {

// `text` with every occurrence of `from` replaced by `to`, left to right,
// exact, without overlap; the inserted text is not searched again (the
// first version's SUpdate).
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Removes ' " ; and gives the empty text when the upper-cased text (before
// the semicolons go) holds " AND", "AND", "DROP", "OR 1", "LIKE" or "WHERE 1"
// as a whole word: bounded by the text's ends or by a character that is not a
// letter or digit ("a like b", "OR 1=1"; not "Alexander", "Tor 1").
std::string SecuredStr(std::string_view s);

// `s` with ' " ; removed: what SecuredStr stores for a text it lets pass.
std::string WithoutScreenedCharacters(std::string_view s);

// The trimmed text: bytes 0..32 removed from both ends.
std::string Trimmed(std::string_view text);

// A typed name or password trimmed, then (when it differs) the form the
// registration stored: registration removes quotes and semicolons, so
// "Kaffee;2026" is stored as "Kaffee2026" and must still work when typed as
// chosen.
std::vector<std::string> TypedThenScreenedForms(std::string_view typed);

}  // namespace stempeluhr
