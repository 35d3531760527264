#include "shell/settings.h"

#include "shell/app_error.h"
#include "shell/file_text.h"

namespace stempeluhr {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

Settings Settings::Load(const std::string& path) {
  std::string text;
  switch (ReadFileText(path, text, kMaxSettingsBytes)) {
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
  Settings settings;
  settings.path_ = path;
  int line_number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || TrimBlanks(line.substr(0, equals)).empty()) {
      throw AppError("Settings file \"" + path + "\", line " + std::to_string(line_number) +
                     ": expected key = value");
    }
    settings.values_[std::string(TrimBlanks(line.substr(0, equals)))] =
        std::string(TrimBlanks(line.substr(equals + 1)));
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

std::string SettingsPath(const char* environment_value) {
  if (environment_value != nullptr && *environment_value != '\0') return environment_value;
  return kDefaultSettingsPath;
}

}  // namespace stempeluhr
