/*
 * Reads a size-limited text file of "key = value" lines into a sorted map and answers lookups
 * whose errors name the key and the file, never a value. Load reads through ReadFileText and hands
 * the text to Parse. Override copies a second Settings' values over this one and records in
 * layer_paths_ which file each came from, so that PathOf and SettingError name that file.
 */
#include "shell/settings.h"

#include "shell/app_error.h"
#include "shell/ascii.h"
#include "shell/file_text.h"

namespace stempeluhr {

Settings Settings::Load(const std::string& path, FileAccess* access) {
  std::string text;
  // Each failure of the read becomes an AppError naming only the path; the 1 MiB in the message is
  // kMaxSettingsBytes.
  switch (ReadFileText(path, text, kMaxSettingsBytes, nullptr, access)) {
    case FileRead::kDone:
      break;
    case FileRead::kCannotOpen:
      throw AppError("Cannot read settings file \"" + path + "\"");
    case FileRead::kNotRegularFile:
      throw AppError("Settings file \"" + path + "\" is not a regular file");
    case FileRead::kTooLarge:
      throw AppError("Settings file \"" + path + "\" is larger than 1 MiB");
  }
  return Parse(text, path);
}

Settings Settings::Parse(std::string_view text, const std::string& path) {
  auto trimmed = [](std::string_view part) { return TrimAscii(part, kSpaceTabAndReturn); };
  Settings settings;
  settings.path_ = path;
  int line_number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    // A last line without '\n' takes the rest of the text, so "a=1\nb=2" gives two lines and a
    // trailing newline adds none.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    // Only a line whose first non-blank character is '#' is a comment: "k = a#b" keeps the value
    // "a#b".
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    // The line splits at its first '=', so "k = a=b" gives "a=b" and "k =" gives an empty value;
    // only a missing '=' or an empty key throws.
    if (equals == std::string_view::npos || trimmed(line.substr(0, equals)).empty()) {
      throw AppError("Settings file \"" + path + "\", line " + std::to_string(line_number) +
                     ": expected key = value");
    }
    // A repeated key keeps the value of its last line.
    settings.values_[std::string(trimmed(line.substr(0, equals)))] =
        std::string(trimmed(line.substr(equals + 1)));
  }
  return settings;
}

const std::string& Settings::Get(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) {
    throw AppError("Setting \"" + std::string(key) + "\" is missing in \"" + path_ + "\"");
  }
  return it->second;
}

std::string Settings::GetOr(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string(fallback) : it->second;
}

long long Settings::Number(std::string_view key, long long min, long long max, long long fallback,
                           std::string_view what, std::source_location where) const {
  auto it = values_.find(key);
  if (it == values_.end() || it->second.empty()) return fallback;
  if (const std::optional<long long> number = DecimalNumber(it->second, min, max)) return *number;
  throw SettingError(*this, key,
                     "is not " + std::string(what) + " (" + std::to_string(min) + " to " +
                         std::to_string(max) + ")",
                     where);
}

void Settings::Override(const Settings& layer) {
  for (const auto& [key, value] : layer.values_) {
    values_.insert_or_assign(key, value);
    // layer.PathOf passes on the file of a layer that was itself overridden, so the recorded name
    // is the file that actually set the value.
    layer_paths_.insert_or_assign(key, layer.PathOf(key));
  }
}

const std::string& Settings::PathOf(std::string_view key) const {
  auto it = layer_paths_.find(key);
  return it == layer_paths_.end() ? path_ : it->second;
}

std::vector<std::string> Settings::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(values_.size());
  for (const auto& entry : values_) keys.push_back(entry.first);
  return keys;
}

AppError SettingError(const Settings& settings, std::string_view key, std::string_view problem,
                      std::source_location where) {
  return AppError("Setting \"" + std::string(key) + "\" in \"" + settings.PathOf(key) + "\" " +
                      std::string(problem),
                  where);
}

std::string SettingsPath(const char* environment_value) {
  if (environment_value != nullptr && *environment_value != '\0') return environment_value;
  return kDefaultSettingsPath;
}

}  // namespace stempeluhr
