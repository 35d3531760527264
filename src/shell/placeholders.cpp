#include "shell/placeholders.h"

#include <cstring>
#include <limits>
#include <optional>

#include "shell/app_error.h"
#include "shell/ascii.h"

namespace stempeluhr {
namespace {

// Existing templates were written for a general formatting routine whose
// number conversions all take a number. Every value here is text, so such a
// placeholder cannot get its value and is refused like a missing value.
// Other characters in the letter's place are not placeholders at all.
bool IsNumberLetter(char c) {
  constexpr std::string_view kNumberLetters = "dDuUeEfFgGnNmMxXpP";
  return kNumberLetters.find(c) != std::string_view::npos;
}

[[noreturn]] void FailArgumentIndex(std::string_view template_text) {
  throw AppError("Invalid argument index in format \"" + std::string(template_text) + "\"");
}

[[noreturn]] void FailFormatSpecifier(std::string_view template_text) {
  throw AppError("Invalid format specifier : \"" + std::string(template_text) + "\"");
}

// One placeholder after its "%": [index ":"] ["-"] [width] ["." [precision]] letter.
struct Placeholder {
  std::optional<std::size_t> index;
  bool left = false;
  std::size_t width = 0;
  std::optional<std::size_t> precision;
  std::size_t end = 0;  // position just after the letter
};

class PlaceholderReader {
 public:
  explicit PlaceholderReader(std::string_view text) : text_(text) {}

  // `pos` is the position after the "%". Throws when the text there is not
  // a placeholder of a text value.
  Placeholder Read(std::size_t pos) {
    pos_ = pos;
    Placeholder p;
    std::optional<std::size_t> number = ReadNumber();
    if (number && At(':')) {
      p.index = number;
      ++pos_;
      number = ReadNumber();
    }
    if (!number && At('-')) {
      p.left = true;
      ++pos_;
      number = ReadNumber();
    }
    if (number) p.width = *number;
    if (At('.')) {
      ++pos_;
      p.precision = ReadNumber();
      if (!p.precision) FailFormatSpecifier(text_);
    }
    // The width and precision size the output: a larger one is a typing
    // error or an attempt to make a page of gigabytes.
    if (p.width > kMaxPlaceholderWidth || p.precision.value_or(0) > kMaxPlaceholderWidth) {
      FailFormatSpecifier(text_);
    }
    if (pos_ >= text_.size()) FailFormatSpecifier(text_);
    char letter = text_[pos_];
    if (letter != 's' && letter != 'S') {
      if (IsNumberLetter(letter)) FailArgumentIndex(text_);
      FailFormatSpecifier(text_);
    }
    p.end = pos_ + 1;
    return p;
  }

 private:
  bool At(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  // Digits up to INT_MAX; a longer number is not a valid placeholder.
  std::optional<std::size_t> ReadNumber() {
    if (pos_ >= text_.size() || !IsAsciiDigit(text_[pos_])) return std::nullopt;
    constexpr std::size_t kMax = std::numeric_limits<int>::max();
    std::size_t value = 0;
    while (pos_ < text_.size() && IsAsciiDigit(text_[pos_])) {
      value = value * 10 + static_cast<std::size_t>(text_[pos_] - '0');
      if (value > kMax) FailFormatSpecifier(text_);
      ++pos_;
    }
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// A UTF-8 character starts at every byte that is not a continuation byte
// (10xxxxxx), and at the first byte of the text. Invalid sequences count the
// same way (stray continuation bytes stay with the character before them),
// so a cut never splits a valid character.
bool StartsCharacter(std::string_view text, std::size_t at) {
  return at == 0 || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) count += StartsCharacter(text, i) ? 1 : 0;
  return count;
}

// The first `characters` characters of `text` (all of it when shorter).
std::string_view FirstCharacters(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (StartsCharacter(text, i) && seen++ == characters) return text.substr(0, i);
  }
  return text;
}

void AppendValue(std::string& out, const std::string& value, const Placeholder& p) {
  std::string_view shown = value;
  if (p.precision) shown = FirstCharacters(shown, *p.precision);
  const std::size_t length = CharacterCount(shown);
  std::size_t padding = p.width > length ? p.width - length : 0;
  if (!p.left) out.append(padding, ' ');
  out.append(shown);
  if (p.left) out.append(padding, ' ');
}

}  // namespace

std::string FormatTemplate(std::string_view template_text, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(template_text.size() + 64);
  PlaceholderReader reader(template_text);
  std::size_t next_value = 0;
  std::size_t pos = 0;
  while (pos < template_text.size()) {
    const void* found = std::memchr(template_text.data() + pos, '%', template_text.size() - pos);
    if (found == nullptr) {
      out.append(template_text.substr(pos));
      break;
    }
    std::size_t percent = static_cast<const char*>(found) - template_text.data();
    out.append(template_text.substr(pos, percent - pos));
    if (percent + 1 < template_text.size() && template_text[percent + 1] == '%') {
      out += '%';
      pos = percent + 2;
      continue;
    }
    Placeholder p = reader.Read(percent + 1);
    std::size_t index = p.index.value_or(next_value);
    if (index >= values.size()) FailArgumentIndex(template_text);
    AppendValue(out, values[index], p);
    next_value = index + 1;
    pos = p.end;
  }
  return out;
}

}  // namespace stempeluhr
