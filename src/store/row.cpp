#include "store/row.h"

#include "shell/app_error.h"
#include "shell/ascii.h"

namespace stempeluhr {
std::size_t Row::Index(std::string_view column) const {
  // Column names are ASCII identifiers; the server ignores their letter case.
  if (names) {
    for (std::size_t i = 0; i < names->size(); ++i) {
      if (EqualsIgnoringAsciiCase((*names)[i], column)) return i;
    }
  }
  throw AppError("Column not found: " + std::string(column));
}

std::optional<std::string> Row::Text(std::string_view column) const {
  return values[Index(column)];
}

std::string Row::TextOrEmpty(std::string_view column) const {
  return values[Index(column)].value_or("");
}

std::optional<DateTime> Row::Time(std::string_view column) const {
  const std::optional<std::string>& text = values[Index(column)];
  if (!text) return std::nullopt;
  std::optional<DateTime> value = ParseDateTime(*text);
  // The zero date is how the server writes "no date" in lenient modes.
  if (!value && !text->starts_with("0000-00-00")) {
    throw AppError("Column " + std::string(column) + " does not hold a date and time");
  }
  return value;
}

}  // namespace stempeluhr
