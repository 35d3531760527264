// One HTTP request as the actions see it. It is filled by the CGI reader (or,
// later, a FastCGI front) and read-only afterwards. CGI variables such as
// REMOTE_ADDR are read through Variable(), never from the environment
// directly, so that one process could serve many requests without leaking.
#pragma once

#include <string>
#include <string_view>

#include "shell/cgi_variables.h"
#include "shell/name_values.h"

namespace stempeluhr {

struct Request {
  std::string method;  // REQUEST_METHOD as sent, not case-folded
  std::string path;    // PATH_INFO, as the web server decoded it
  NameValues params;   // query parameters, in order, percent-decoded
  NameValues fields;   // form fields of a POST body, in order, decoded
  CgiVariables variables;

  // The value of a CGI variable; the empty text when it is not set.
  std::string Variable(std::string_view name) const {
    return std::string(variables.Find(name).value_or(std::string_view()));
  }
};

}  // namespace stempeluhr
