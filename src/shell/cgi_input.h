// Reads the one CGI request of this process: the environment and, for a POST,
// the body on standard input. ReadRequest() is the whole logic, fed with a
// set of variables and a reader so tests drive it with strings; ReadCgiRequest() is the
// only code that touches `environ` and file descriptor 0.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

#include "shell/answer.h"
#include "shell/request.h"

namespace stempeluhr {

// The largest request body read: a form of this system is a few hundred
// bytes, so anything near this is not one of ours.
inline constexpr std::size_t kMaxBodyBytes = 1048576;

// Reads up to `size` bytes of the body into `buffer`; returns the count read,
// 0 at the end of the input (or on a read error).
using ReadBody = std::function<std::size_t(char* buffer, std::size_t size)>;

// The request, or the answer that refuses it before any route is looked at:
// 400 "Bad Request" (no method, a malformed CONTENT_LENGTH, a body shorter
// than announced or one that does not parse) or 413 "Payload Too Large".
using RequestOrAnswer = std::variant<Request, Answer>;

RequestOrAnswer ReadRequest(CgiVariables env, const ReadBody& read_body);

// ReadRequest() over the process environment and standard input.
RequestOrAnswer ReadCgiRequest();

}  // namespace stempeluhr
