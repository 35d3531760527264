// Ordered name/value list of one request: the form fields (Fields) or the
// query parameters (Params). Duplicates are kept in the order received; a
// lookup by name compares bytes exactly and finds the last occurrence.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stempeluhr {

class NameValues {
 public:
  void Add(std::string name, std::string value);

  std::size_t Count() const { return members_.size(); }
  const std::string& NameAt(std::size_t index) const { return members_.at(index).first; }
  const std::string& ValueAt(std::size_t index) const { return members_.at(index).second; }

  // The value of the last member called `name`; throws AppError
  // "Unknown object member: \"<name>\"" when there is none.
  const std::string& Value(std::string_view name) const;

  // The value of the last member called `name`, or nothing.
  std::optional<std::string> Find(std::string_view name) const;

  // The value of the last member called `name`, or the empty text: how the
  // actions read "ID" and "Period".
  std::string ValueOrEmpty(std::string_view name) const { return Find(name).value_or(""); }

 private:
  const std::string* Last(std::string_view name) const;

  std::vector<std::pair<std::string, std::string>> members_;
};

}  // namespace stempeluhr
