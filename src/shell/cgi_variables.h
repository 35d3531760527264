// The CGI variables of one request (REQUEST_METHOD, REMOTE_ADDR, ...): the
// process environment in the CGI mode, the FastCGI parameters in the
// persistent one. A request brings a few dozen of them and the program reads
// about ten, so they are kept as one text with an index rather than a map
// of separately allocated strings. The first of several equal names counts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stempeluhr {

class CgiVariables {
 public:
  CgiVariables() = default;
  CgiVariables(std::initializer_list<std::pair<std::string_view, std::string_view>> variables);

  // From "NAME=value" entries ending with a null pointer, as `environ` and
  // FastCGI's parameter list hold them; entries without "=" are skipped.
  static CgiVariables FromEntries(const char* const* entries);

  void Add(std::string_view name, std::string_view value);
  // The value of the first variable called `name`.
  std::optional<std::string_view> Find(std::string_view name) const;

  // Equal when each finds the same value for every name the other holds.
  bool operator==(const CgiVariables& other) const;

 private:
  struct Entry {
    std::uint32_t name_at, name_size, value_at, value_size;
  };
  std::string_view NameOf(const Entry& entry) const {
    return std::string_view(text_).substr(entry.name_at, entry.name_size);
  }
  std::string_view ValueOf(const Entry& entry) const {
    return std::string_view(text_).substr(entry.value_at, entry.value_size);
  }

  std::string text_;
  std::vector<Entry> entries_;
};

}  // namespace stempeluhr
