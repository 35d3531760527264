/*
 * Stores every name and value back to back in one string, with an index of offsets and sizes.
 * Lookups scan that index in order, and equality compares what Find returns in each direction
 * rather than the stored entries.
 */
#include "shell/cgi_variables.h"

namespace stempeluhr {

CgiVariables::CgiVariables(
    std::initializer_list<std::pair<std::string_view, std::string_view>> variables) {
  for (const auto& [name, value] : variables) Add(name, value);
}

CgiVariables CgiVariables::FromEntries(const char* const* entries) {
  CgiVariables variables;
  if (entries == nullptr) return variables;
  // The first pass counts entries and bytes so that text_ and entries_ allocate once. The byte
  // total includes each "=", so it slightly overestimates.
  std::size_t count = 0, bytes = 0;
  for (const char* const* entry = entries; *entry != nullptr; ++entry, ++count) {
    bytes += std::char_traits<char>::length(*entry);
  }
  variables.text_.reserve(bytes);
  variables.entries_.reserve(count);
  for (const char* const* entry = entries; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
      // An entry such as "=x" adds a variable whose name is empty.
      variables.Add(text.substr(0, equals), text.substr(equals + 1));
    }
  }
  return variables;
}

void CgiVariables::Add(std::string_view name, std::string_view value) {
  // A repeated name is kept but never found: Find() stops at the first.
  const auto at = static_cast<std::uint32_t>(text_.size());
  text_.append(name);
  text_.append(value);
  entries_.push_back(Entry{at, static_cast<std::uint32_t>(name.size()),
                           at + static_cast<std::uint32_t>(name.size()),
                           static_cast<std::uint32_t>(value.size())});
}

std::optional<std::string_view> CgiVariables::Find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (NameOf(entry) == name) return ValueOf(entry);
  }
  return std::nullopt;
}

bool CgiVariables::operator==(const CgiVariables& other) const {
  // Because Find returns the first match, {A=1, A=2} equals {A=1}: both find "1" for A.
  auto finds_all_of = [](const CgiVariables& one, const CgiVariables& another) {
    for (const Entry& entry : another.entries_) {
      if (one.Find(another.NameOf(entry)) != another.Find(another.NameOf(entry))) return false;
    }
    return true;
  };
  return finds_all_of(*this, other) && finds_all_of(other, *this);
}

}  // namespace stempeluhr
