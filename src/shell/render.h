// Page rendering: a template file of the installation filled with positional
// text values, relative to the working directory the web server starts the
// program in. A TemplateCache keeps each template's text for the life of the
// process that owns it and checks the file with one stat() per render, so an
// edited template shows at once. Not thread-safe: one per serving thread.
#pragma once

#include <time.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/file_identity.h"

namespace stempeluhr {

class TemplateCache {
 public:
  // The wall clock, read when a file is read: a copy read too soon after the
  // file's last change is not trusted. Tests pass a clock of their own.
  using WallClock = std::function<timespec()>;
  static timespec RealTime();

  explicit TemplateCache(WallClock clock = &RealTime) : clock_(std::move(clock)) {}
  TemplateCache(const TemplateCache&) = delete;
  TemplateCache& operator=(const TemplateCache&) = delete;

 private:
  friend std::string RenderTemplate(TemplateCache& cache, const std::string& file_name,
                                    const std::vector<std::string>& values);

  struct KeptTemplate {
    FileIdentity identity;
    std::string lines;  // line ends already normalised
    bool settled = false;
  };
  // The text of `file_name`, from the kept copy while the file is unchanged;
  // nullptr when the file cannot be read.
  const std::string* Lines(const std::string& file_name);

  WallClock clock_;
  std::map<std::string, KeptTemplate, std::less<>> kept_;
};

// Fills the text of `file_name` with `values` and returns the body: every
// line end normalised to one line feed, a line feed after the last line. The
// file is read again whenever it changed (another file, size or time stamp)
// since `cache` last read it. Throws AppError "Unable to open file
// \"<name>\"" or the placeholder errors of FormatTemplate().
std::string RenderTemplate(TemplateCache& cache, const std::string& file_name,
                           const std::vector<std::string>& values);

}  // namespace stempeluhr
