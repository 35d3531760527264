// One fetched row of a selection: each column's value as the server's text,
// or no value for SQL NULL. Columns are found by name without regard to letter
// case, as the server compares them; asking for a column the selection did
// not return throws AppError naming it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/date_time.h"

namespace stempeluhr {

class Row {
 public:
  std::optional<std::string> Text(std::string_view column) const;  // null -> nullopt
  std::string TextOrEmpty(std::string_view column) const;          // null -> ""
  // A DATETIME (or DATE) column; null and the zero date give nullopt. Throws
  // AppError when the column holds something else.
  std::optional<DateTime> Time(std::string_view column) const;

  // Filled by the statement code; (*names)[i] belongs to values[i]. The
  // rows of one result share their names.
  std::shared_ptr<const std::vector<std::string>> names;
  std::vector<std::optional<std::string>> values;

 private:
  std::size_t Index(std::string_view column) const;
};

}  // namespace stempeluhr
