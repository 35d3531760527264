#include "shell/form_parser.h"

#include <cstddef>

#include "shell/ascii.h"

namespace stempeluhr {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) { return TrimAscii(text, kSpaceAndTab); }

// The value of parameter `name` in a header value such as
// `form-data; name="a"; filename="b.txt"`. A quoted value runs to the next
// double quote: browsers write a quote inside a name as %22 and leave a
// backslash as it is, so a backslash is no escape character here.
std::optional<std::string> HeaderParameter(std::string_view header, std::string_view name) {
  std::size_t semicolon = header.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  std::string_view rest = header.substr(semicolon + 1);
  while (!rest.empty()) {
    while (!rest.empty() && (IsBlank(rest.front()) || rest.front() == ';')) rest.remove_prefix(1);
    std::size_t end_of_key = rest.find_first_of("=;");
    std::string_view key = TrimBlanks(rest.substr(0, end_of_key));
    if (end_of_key == std::string_view::npos || rest[end_of_key] == ';') {
      rest = end_of_key == std::string_view::npos ? std::string_view() : rest.substr(end_of_key);
      continue;  // a parameter without a value
    }
    rest.remove_prefix(end_of_key + 1);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    std::string_view value;
    if (!rest.empty() && rest.front() == '"') {
      std::size_t close = rest.find('"', 1);
      value = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      rest = close == std::string_view::npos ? std::string_view() : rest.substr(close + 1);
    } else {
      std::size_t end = rest.find(';');
      value = TrimBlanks(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (EqualsIgnoringAsciiCase(key, name)) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      decoded += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      decoded += '%';
      i += 1;
    } else {
      decoded += c;
    }
  }
  return decoded;
}

void ParseUrlEncoded(std::string_view text, NameValues& out) {
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (piece.empty()) continue;
    std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      out.Add(PercentDecode(piece), std::string());
    } else {
      out.Add(PercentDecode(piece.substr(0, equals)), PercentDecode(piece.substr(equals + 1)));
    }
  }
}

std::string MediaType(std::string_view content_type) {
  return AsciiLowered(TrimBlanks(content_type.substr(0, content_type.find(';'))));
}

std::optional<std::string> MultipartBoundary(std::string_view content_type) {
  std::optional<std::string> boundary = HeaderParameter(content_type, "boundary");
  if (boundary && boundary->empty()) return std::nullopt;
  return boundary;
}

// The body is scanned as if it began with a line end, so the first delimiter
// (which usually opens the body without one) is found like every other.
MultipartParser::MultipartParser(std::string_view boundary)
    : delimiter_("\r\n--" + std::string(boundary)), buffer_("\r\n") {}

bool MultipartParser::Feed(std::string_view chunk) {
  if (state_ == State::kFailed) return false;
  if (state_ == State::kEpilogue) return true;
  buffer_.append(chunk);
  while (Step()) {
  }
  // Consumed bytes go in one move per chunk, not one per line or part.
  buffer_.erase(0, consumed_);
  consumed_ = 0;
  return state_ != State::kFailed;
}

bool MultipartParser::Finish(NameValues& out) {
  if (state_ != State::kEpilogue) return false;
  for (std::size_t i = 0; i < parts_.Count(); ++i) out.Add(parts_.NameAt(i), parts_.ValueAt(i));
  parts_ = NameValues();
  return true;
}

bool MultipartParser::Fail() {
  state_ = State::kFailed;
  buffer_.clear();
  consumed_ = 0;
  return false;
}

bool MultipartParser::Step() {
  switch (state_) {
    case State::kPreamble: {
      std::string_view pending = Pending();
      std::size_t found = pending.find(delimiter_);
      if (found == std::string_view::npos) {
        // Keep only what could still be the start of a delimiter.
        if (pending.size() >= delimiter_.size()) Consume(pending.size() - (delimiter_.size() - 1));
        return false;
      }
      Consume(found + delimiter_.size());
      state_ = State::kAfterDelimiter;
      return true;
    }
    case State::kAfterDelimiter:
      return AfterDelimiter();
    case State::kHeaders:
      return HeaderLine();
    case State::kValue:
      return Value();
    case State::kEpilogue:
      Consume(Pending().size());
      return false;
    case State::kFailed:
      return false;
  }
  return false;
}

// After "--boundary": "--" closes the body; otherwise blanks (transport
// padding) and a line end open the next part.
bool MultipartParser::AfterDelimiter() {
  std::string_view pending = Pending();
  if (!pending.empty() && pending[0] == '-') {
    if (pending.size() < 2) return false;
    if (pending[1] != '-') return Fail();
    state_ = State::kEpilogue;
    return true;
  }
  std::size_t i = 0;
  while (i < pending.size() && IsBlank(pending[i])) ++i;
  if (pending.size() - i < 2) {
    if (i < pending.size() && pending[i] != '\r') return Fail();
    return false;
  }
  if (pending[i] != '\r' || pending[i + 1] != '\n') return Fail();
  Consume(i + 2);
  name_.clear();
  value_.clear();
  state_ = State::kHeaders;
  return true;
}

// One header line of a part; the empty line ends the headers. Only
// Content-Disposition matters: it names the field. A part without a name
// cannot become a field, so the body is refused.
bool MultipartParser::HeaderLine() {
  std::string_view pending = Pending();
  std::size_t end = pending.find("\r\n");
  if (end == std::string_view::npos) return false;
  std::string_view line = pending.substr(0, end);
  if (line.empty()) {
    Consume(2);
    if (name_.empty()) return Fail();
    state_ = State::kValue;
    return true;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return Fail();
  if (EqualsIgnoringAsciiCase(TrimBlanks(line.substr(0, colon)), "Content-Disposition")) {
    std::optional<std::string> name = HeaderParameter(line.substr(colon + 1), "name");
    if (!name || name->empty()) return Fail();
    name_ = std::move(*name);
  }
  Consume(end + 2);
  return true;
}

// The value runs up to the next delimiter. Bytes that cannot be the start of
// a delimiter move on at once, so the buffer stays small for large files.
bool MultipartParser::Value() {
  std::string_view pending = Pending();
  std::size_t found = pending.find(delimiter_);
  if (found == std::string_view::npos) {
    if (pending.size() >= delimiter_.size()) {
      std::size_t safe = pending.size() - (delimiter_.size() - 1);
      value_.append(pending.substr(0, safe));
      Consume(safe);
    }
    return false;
  }
  value_.append(pending.substr(0, found));
  Consume(found + delimiter_.size());
  parts_.Add(std::move(name_), std::move(value_));
  name_.clear();
  value_.clear();
  state_ = State::kAfterDelimiter;
  return true;
}

}  // namespace stempeluhr
