/*
 * Turns text into cells of a semicolon-separated row. A leading formula character gets an
 * apostrophe unless the text is a plain or negative number or duration. The cell is then quoted
 * only when it holds a separator, a quote or a line end.
 */
#include "hours/csv_cell.h"

#include "shell/ascii.h"

namespace stempeluhr {
namespace {

// What the lists write into their number columns: "12", "-1,50" (decimal
// comma), "8:05", "-0:30" (hours and minutes).
bool IsNumberOrDuration(std::string_view text) {
  // Only a minus is stripped here, so "+12" or "=1" never counts as a number and is always
  // prefixed.
  if (text.starts_with('-')) text.remove_prefix(1);
  const std::size_t mark = text.find_first_of(",:");
  const std::string_view whole = text.substr(0, mark);
  if (whole.empty() || !AllAsciiDigits(whole)) return false;
  if (mark == std::string_view::npos) return true;
  const std::string_view fraction = text.substr(mark + 1);
  if (fraction.empty() || !AllAsciiDigits(fraction)) return false;
  // A colon needs exactly two digits after it, a comma any number: "8:05" and "-1,50" pass, "8:5"
  // is prefixed.
  return text[mark] == ',' || fraction.size() == 2;
}

bool StartsAFormula(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return !IsNumberOrDuration(text);
    default:
      return false;
  }
}

}  // namespace

std::string CsvCell(std::string_view text) {
  std::string cell = StartsAFormula(text) ? "'" : "";
  cell += text;
  // Quoting comes after the apostrophe, so the apostrophe ends up inside the quotes; a"b becomes
  // "a""b".
  if (cell.find_first_of(";\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (const char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string CsvRow(const std::vector<std::string>& cells) {
  std::string row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) row += ';';
    row += CsvCell(cells[i]);
  }
  return row + "\r\n";
}

}  // namespace stempeluhr
