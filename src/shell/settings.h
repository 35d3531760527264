// The settings file: "key = value" lines, "#" starts a comment line. Found
// through STEMPELUHR_CONFIG, else /etc/stempeluhr/stempeluhr.conf. Errors name
// the file or the key, never a value: the file holds passwords and keys.
// A second file may be laid over the first (Override: the operator's tool
// keeps its own database login apart); each value remembers the file it
// came from, and a message about it names that file.
#pragma once

#include <cstddef>
#include <map>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_error.h"
#include "shell/file_text.h"

namespace stempeluhr {

inline constexpr char kDefaultSettingsPath[] = "/etc/stempeluhr/stempeluhr.conf";
// A settings file is a few dozen lines; the limit keeps a wrong path (a log,
// a device) from being read whole into memory at every request.
inline constexpr std::size_t kMaxSettingsBytes = 1048576;

class Settings {
 public:
  // Reads and parses the file; throws AppError naming `path` when it cannot
  // be read, is not a regular file, is larger than kMaxSettingsBytes, or a
  // line is not "key = value". `access`, when given, receives the owner and
  // permissions of the file that was read.
  static Settings Load(const std::string& path, FileAccess* access = nullptr);
  // Parses settings text; `path` is only used in messages.
  static Settings Parse(std::string_view text, const std::string& path);

  // The value of a required key; throws AppError naming the key and the file
  // (path(): a key's home is the first file, whatever is laid over it).
  const std::string& Get(std::string_view key) const;
  // The value of an optional key, or `fallback` when it is missing.
  std::string GetOr(std::string_view key, std::string_view fallback) const;
  bool Has(std::string_view key) const { return values_.find(key) != values_.end(); }

  // The value of an optional whole-number key: `fallback` when the key is
  // missing or its value empty; otherwise plain decimal digits (no sign, no
  // blanks, nothing after them) from `min` to `max`, else it throws AppError
  //   Setting "<key>" in "<path>" is not <what> (<min> to <max>)
  // where `what` names the kind of number ("a port number").
  long long Number(std::string_view key, long long min, long long max, long long fallback,
                   std::string_view what,
                   std::source_location where = std::source_location::current()) const;

  // Every key of `layer` takes the layer's value; the others keep theirs.
  // path() stays this file's; PathOf() names the layer for the keys it set.
  void Override(const Settings& layer);

  // The file the value of `key` came from: path(), or the file of the layer
  // that set it. path() for a missing key too.
  const std::string& PathOf(std::string_view key) const;

  // The keys that have a value, in byte order.
  std::vector<std::string> Keys() const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::map<std::string, std::string, std::less<>> values_;
  // The file of each value that a layer set; every other value is path_'s.
  std::map<std::string, std::string, std::less<>> layer_paths_;
};

// The error for a value of `key` that cannot be used:
//   Setting "<key>" in "<path>" <problem>
// naming the key and the file it came from (PathOf), never the value. `where`, the caller, is the
// trace of the error page.
AppError SettingError(const Settings& settings, std::string_view key, std::string_view problem,
                      std::source_location where = std::source_location::current());

// STEMPELUHR_CONFIG from `environment_value` when it is set and not empty,
// else kDefaultSettingsPath.
std::string SettingsPath(const char* environment_value);

}  // namespace stempeluhr
