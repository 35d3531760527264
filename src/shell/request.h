// One HTTP request as the actions see it. It is filled by the request reader
// (cgi_input.h: from the environment in the CGI mode, from the FastCGI
// records in the persistent mode) and read-only afterwards. CGI variables
// such as REMOTE_ADDR are read through Variable(), never from the
// environment directly, so that one process serves many requests without
// one reaching the next.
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
