// Runs build/stempeluhr.cgi as a web server would: a clean environment of CGI
// variables, the body on standard input, a chosen working directory (the
// template folder), and splits what it writes into status, headers and body.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace stempeluhr::testing {

using Environment = std::map<std::string, std::string>;

struct CgiOutput {
  std::string raw;          // everything the program wrote to standard output
  int exit_code = -1;
  int status = 0;           // from "Status: <code> <reason>"
  std::string status_line;  // "Status: 404 Not Found"
  std::string content_type;
  std::string body;
};

// Splits what the program wrote into status, content type and body.
CgiOutput ParseCgiOutput(std::string raw);

// The shipped templates folder of the source tree.
std::string TemplatesDir();

CgiOutput RunCgi(const Environment& environment, std::string_view stdin_bytes,
                 const std::string& working_dir = TemplatesDir());

// A GET of `path_and_query` ("/settings?ID=1") with the given settings file
// and extra CGI variables.
CgiOutput CgiGet(const std::string& config, std::string_view path_and_query,
                 Environment extra = {});

// A POST of an urlencoded body to `path`.
CgiOutput CgiPost(const std::string& config, std::string_view path, std::string_view body,
                  Environment extra = {});

// "a=1&b=2" from name/value pairs, percent-encoded.
std::string FormBody(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);
std::string PercentEncode(std::string_view text);

// A temporary folder removed with its contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to path()/name and returns the full path.
  std::string Write(const std::string& name, std::string_view content) const;

 private:
  std::string path_;
};

}  // namespace stempeluhr::testing
