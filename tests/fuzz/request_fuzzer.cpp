// The request reader: query strings, URL-encoded and multipart bodies. A
// multipart body fed in chunks (as a web server hands it over) must give
// exactly what the whole body gives, and the CGI reader must answer every
// input with a request or a refusal.
// Input: one byte choosing the chunk size, the CONTENT_TYPE up to the first
// line feed, the QUERY_STRING up to the next, then the body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "shell/cgi_input.h"
#include "shell/form_parser.h"

using stempeluhr::fuzz::Check;

namespace {

std::string_view NextLine(std::string_view& input) {
  const auto end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  return line;
}

bool SameMembers(const stempeluhr::NameValues& a, const stempeluhr::NameValues& b) {
  if (a.Count() != b.Count()) return false;
  for (std::size_t i = 0; i < a.Count(); ++i) {
    if (a.NameAt(i) != b.NameAt(i) || a.ValueAt(i) != b.ValueAt(i)) return false;
  }
  return true;
}

struct Parsed {
  bool ok = false;
  stempeluhr::NameValues fields;
};

// Feeds `body` in pieces of `chunk` bytes, growing by one after each piece
// so that the cuts fall everywhere in a long body.
Parsed ParseMultipart(const std::string& boundary, std::string_view body, std::size_t chunk) {
  stempeluhr::MultipartParser parser(boundary);
  Parsed parsed;
  bool fed = true;
  while (!body.empty()) {
    const std::size_t take = std::min(chunk++, body.size());
    fed = parser.Feed(body.substr(0, take)) && fed;
    body.remove_prefix(take);
  }
  parsed.ok = fed && parser.Finish(parsed.fields);
  return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] % 32 + 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string content_type(NextLine(input));
  const std::string query(NextLine(input));
  const std::string body(input);

  stempeluhr::NameValues query_values;
  stempeluhr::ParseUrlEncoded(query, query_values);
  std::size_t pieces = 1;
  for (char c : query) pieces += c == '&' ? 1 : 0;
  Check(query_values.Count() <= pieces, "at most one member per piece");

  const auto boundary = stempeluhr::MultipartBoundary(content_type);
  Parsed whole;
  if (boundary) {
    whole = ParseMultipart(*boundary, body, body.size() + 1);
    for (const std::size_t first : {std::size_t{1}, chunk}) {
      const Parsed chunked = ParseMultipart(*boundary, body, first);
      Check(chunked.ok == whole.ok, "chunked body parses as the whole");
      if (whole.ok) Check(SameMembers(chunked.fields, whole.fields), "same fields");
    }
  }

  // The CGI reader, the body handed over in chunks.
  stempeluhr::CgiVariables env = {
      {"REQUEST_METHOD", "POST"},     {"PATH_INFO", "/welcome"},
      {"CONTENT_TYPE", content_type}, {"CONTENT_LENGTH", std::to_string(body.size())},
      {"QUERY_STRING", query},
  };
  std::size_t at = 0;
  std::size_t piece = chunk;
  const auto result = stempeluhr::ReadRequest(env, [&](char* buffer, std::size_t room) {
    const std::size_t n = std::min({room, piece++, body.size() - at});
    std::memcpy(buffer, body.data() + at, n);
    at += n;
    return n;
  });
  if (const auto* request = std::get_if<stempeluhr::Request>(&result)) {
    Check(SameMembers(request->params, query_values), "query read the same way");
    if (stempeluhr::MediaType(content_type) == "multipart/form-data") {
      Check(whole.ok && SameMembers(request->fields, whole.fields), "multipart fields");
    }
  } else {
    const auto& answer = std::get<stempeluhr::Answer>(result);
    Check(answer.status == 400 || answer.status == 413, "refused with 400 or 413");
    if (stempeluhr::MediaType(content_type) == "multipart/form-data" && boundary) {
      Check(!whole.ok, "refused only what does not parse");
    }
  }
  return 0;
}
