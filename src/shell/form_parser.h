// Decoding of the name/value texts of a request: URL-encoded query strings and
// form bodies, and multipart/form-data bodies. Pure functions over bytes, no
// I/O; the CGI reader (cgi_input.h) applies them and enforces the limits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/name_values.h"

namespace stempeluhr {

// "%xx" (two hex digits, either case) gives that byte, "%%" one "%", "+" a
// blank. Any other "%" is kept as it is, so a stray percent sign survives.
std::string PercentDecode(std::string_view text);

// Appends the members of "a=1&b=2" to `out`: split at "&", each piece at its
// first "=" (a piece without one is a name with the empty value), names and
// values percent-decoded, order and duplicates kept, empty pieces skipped.
// Every text is readable this way, so there is no failure.
void ParseUrlEncoded(std::string_view text, NameValues& out);

// The media type of a CONTENT_TYPE value ("type/subtype" before any ";"),
// without surrounding blanks and in lower case.
std::string MediaType(std::string_view content_type);

// The "boundary" parameter of a CONTENT_TYPE value, quoted or not (the
// parameter name in any letter case); nothing when it is absent or empty.
std::optional<std::string> MultipartBoundary(std::string_view content_type);

// A multipart/form-data body, fed in chunks of any size as they arrive. Each
// part becomes one member named by its Content-Disposition `name="..."`; a
// file part is a member whose value is the file content. The result is valid
// only once the closing boundary has been seen; the epilogue is ignored.
class MultipartParser {
 public:
  explicit MultipartParser(std::string_view boundary);

  // Takes the next bytes of the body; false once the body is known to be
  // malformed (and for every call after that).
  bool Feed(std::string_view chunk);

  // True when the closing boundary was reached; the parts then move to
  // `out`, in order. False for a malformed or unfinished body.
  bool Finish(NameValues& out);

 private:
  enum class State {
    kPreamble,        // before the first delimiter
    kAfterDelimiter,  // "--" (closing) or line end (next part) expected
    kHeaders,         // header lines of a part, up to the empty line
    kValue,           // content of a part, up to the next delimiter
    kEpilogue,        // after the closing delimiter: everything is ignored
    kFailed,
  };

  bool Step();  // one transition; false when more input is needed
  bool AfterDelimiter();
  bool HeaderLine();
  bool Value();
  bool Fail();
  std::string_view Pending() const { return std::string_view(buffer_).substr(consumed_); }
  void Consume(std::size_t count) { consumed_ += count; }

  const std::string delimiter_;  // CR LF "--" boundary
  State state_ = State::kPreamble;
  std::string buffer_;  // bytes received; the first consumed_ are done with
  std::size_t consumed_ = 0;
  std::string name_;  // of the current part, empty until its header names it
  std::string value_;
  NameValues parts_;
};

}  // namespace stempeluhr
