/*
 * Keeps request pairs in arrival order; Value throws and Find returns nothing when Last, the
 * lookup both share, finds no member of that name.
 */
#include "shell/name_values.h"

#include "shell/app_error.h"

namespace stempeluhr {

void NameValues::Add(std::string name, std::string value) {
  members_.emplace_back(std::move(name), std::move(value));
}

const std::string* NameValues::Last(std::string_view name) const {
  // Scanning from the end makes a repeated name give its latest value: for "a=1&a=2", Last("a")
  // points at "2".
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

const std::string& NameValues::Value(std::string_view name) const {
  if (const std::string* value = Last(name)) return *value;
  throw AppError("Unknown object member: \"" + std::string(name) + "\"");
}

std::optional<std::string> NameValues::Find(std::string_view name) const {
  if (const std::string* value = Last(name)) return *value;
  return std::nullopt;
}

}  // namespace stempeluhr
