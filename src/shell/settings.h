// The settings file: "key = value" lines, "#" starts a comment line. Found
// through STEMPELUHR_CONFIG, else /etc/stempeluhr/stempeluhr.conf. Errors name
// the file or the key, never a value: the file holds passwords and keys.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace stempeluhr {

inline constexpr char kDefaultSettingsPath[] = "/etc/stempeluhr/stempeluhr.conf";
// A settings file is a few dozen lines; the limit keeps a wrong path (a log,
// a device) from being read whole into memory at every request.
inline constexpr std::size_t kMaxSettingsBytes = 1048576;

class Settings {
 public:
  // Reads and parses the file; throws AppError naming `path` when it cannot
  // be read, is not a regular file, is larger than kMaxSettingsBytes, or a
  // line is not "key = value".
  static Settings Load(const std::string& path);
  // Parses settings text; `path` is only used in messages.
  static Settings Parse(std::string_view text, const std::string& path);

  // The value of a required key; throws AppError naming the key and the file.
  const std::string& Get(std::string_view key) const;
  // The value of an optional key, or `fallback` when it is missing.
  std::string GetOr(std::string_view key, std::string_view fallback) const;
  bool Has(std::string_view key) const { return values_.find(key) != values_.end(); }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::map<std::string, std::string, std::less<>> values_;
};

// STEMPELUHR_CONFIG from `environment_value` when it is set and not empty,
// else kDefaultSettingsPath.
std::string SettingsPath(const char* environment_value);

}  // namespace stempeluhr
