#include "security/screening.h"

#include "shell/ascii.h"

namespace stempeluhr {

namespace {

// Searched in this order; " AND" is covered by "AND" but kept in its place.
constexpr std::string_view kScreenedWords[] = {" AND", "AND", "DROP", "OR 1", "LIKE", "WHERE 1"};

// Quotes and the semicolon are removed from every screened text.
constexpr std::string_view kRemovedCharacters[] = {"'", "\"", ";"};

// Only a to z change: other bytes (UTF-8 letters included) stay as they are.
std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Part of a word: an ASCII letter or digit, or any byte of a multi-byte UTF-8
// character (the letters of other scripts and the umlauts among them).
bool IsWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte >= 0x80;
}

// True when `word` occurs in `text` as a word of its own: not continued by a
// letter or digit on either side. Blanks and digits inside `word` ("OR 1")
// are matched as they are.
bool ContainsWord(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const bool starts_word = !IsWordByte(word.front()) || at == 0 || !IsWordByte(text[at - 1]);
    const bool ends_word = !IsWordByte(word.back()) || end == text.size() || !IsWordByte(text[end]);
    if (starts_word && ends_word) return true;
  }
  return false;
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t rest = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, rest)) {
    result.append(text, rest, at - rest);
    result.append(to);
    rest = at + from.size();
  }
  result.append(text, rest);
  return result;
}

std::string SecuredStr(std::string_view s) {
  const std::string unquoted = ReplaceAll(ReplaceAll(s, "'", ""), "\"", "");
  std::string result = ReplaceAll(unquoted, ";", "");
  // The words are looked for while the semicolons are still there, so in
  // "x;and" the semicolon still bounds the word. Only whole words count:
  // "Sandra", "Roland" and "paul@brandt-gmbh.de" are names, not SQL.
  const std::string upper = AsciiUpper(unquoted);
  for (std::string_view word : kScreenedWords) {
    if (ContainsWord(upper, word)) return {};
  }
  return result;
}

std::string WithoutScreenedCharacters(std::string_view s) {
  std::string result(s);
  for (std::string_view removed : kRemovedCharacters) result = ReplaceAll(result, removed, "");
  return result;
}

std::string Trimmed(std::string_view text) { return std::string(TrimControlsAndSpaces(text)); }

std::vector<std::string> TypedThenScreenedForms(std::string_view typed) {
  std::vector<std::string> forms{Trimmed(typed)};
  std::string screened = Trimmed(WithoutScreenedCharacters(typed));
  if (screened != forms.front()) forms.push_back(std::move(screened));
  return forms;
}

}  // namespace stempeluhr
