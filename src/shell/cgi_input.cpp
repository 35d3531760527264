#include "shell/cgi_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "shell/form_parser.h"

extern char** environ;

namespace stempeluhr {
namespace {

Answer Refusal(int status, const char* reason, std::string_view message) {
  Answer answer;
  answer.status = status;
  answer.reason = reason;
  answer.body = "<html><body><h1>" + std::to_string(status) + " - " + reason + "</h1><p>" +
                std::string(message) + "</p></body></html>";
  return answer;
}

Answer BadRequest(std::string_view message) { return Refusal(400, "Bad Request", message); }

std::string_view Lookup(const CgiVariables& env, std::string_view name) {
  return env.Find(name).value_or(std::string_view());
}

// CONTENT_LENGTH as plain decimal digits. Anything else (a sign, blanks, an
// empty text after the digits) is not a length. Counting stops just past the
// limit, so a huge number is simply "too large" rather than an overflow.
std::optional<std::size_t> ParseContentLength(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value <= kMaxBodyBytes) value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

// Reads exactly `length` bytes, or fewer when the input ends early.
std::string ReadExactly(std::size_t length, const ReadBody& read_body) {
  std::string body(length, '\0');
  std::size_t have = 0;
  while (have < length) {
    std::size_t got = read_body(body.data() + have, length - have);
    if (got == 0) break;
    have += got;
  }
  body.resize(have);
  return body;
}

}  // namespace

RequestOrAnswer ReadRequest(CgiVariables env, const ReadBody& read_body) {
  Request request;
  request.method = std::string(Lookup(env, "REQUEST_METHOD"));
  if (request.method.empty()) return BadRequest("The request has no method.");
  request.path = std::string(Lookup(env, "PATH_INFO"));
  ParseUrlEncoded(Lookup(env, "QUERY_STRING"), request.params);

  if (request.method == "POST") {
    std::size_t length = 0;
    // Some servers set CONTENT_LENGTH to the empty text when there is no body.
    if (std::string_view text = Lookup(env, "CONTENT_LENGTH"); !text.empty()) {
      std::optional<std::size_t> parsed = ParseContentLength(text);
      if (!parsed) return BadRequest("The request has an invalid Content-Length.");
      length = *parsed;
    }
    if (length > kMaxBodyBytes) {
      return Refusal(413, "Payload Too Large", "The request body is too large.");
    }
    std::string body = ReadExactly(length, read_body);
    if (body.size() < length) return BadRequest("The request body is incomplete.");

    std::string_view content_type = Lookup(env, "CONTENT_TYPE");
    std::string media_type = MediaType(content_type);
    if (media_type == "application/x-www-form-urlencoded") {
      ParseUrlEncoded(body, request.fields);
    } else if (media_type == "multipart/form-data") {
      std::optional<std::string> boundary = MultipartBoundary(content_type);
      if (!boundary) return BadRequest("The multipart request has no boundary.");
      MultipartParser parser(*boundary);
      if (!parser.Feed(body) || !parser.Finish(request.fields)) {
        return BadRequest("The request body is not valid multipart form data.");
      }
    }
    // Any other body carries no form fields.
  }

  request.variables = std::move(env);
  return request;
}

RequestOrAnswer ReadCgiRequest() {
  return ReadRequest(CgiVariables::FromEntries(environ), [](char* buffer, std::size_t size) -> std::size_t {
    for (;;) {
      ssize_t got = read(STDIN_FILENO, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return 0;
    }
  });
}

}  // namespace stempeluhr
