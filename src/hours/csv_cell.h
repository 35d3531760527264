// One cell of the CSV files for spreadsheet programs (the mailed hours list,
// the payroll export): quoted where the format needs it, and kept from being
// read as a formula. A name such as =HYPERLINK(...) comes from whoever
// registered it; opened in a spreadsheet, it must stay that text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr {

// `text` as it stands between two ";" of a row. A text beginning with "=",
// "+", "-", "@", a tab or a carriage return gets a "'" in front, so that the
// spreadsheet shows it as text (what OWASP advises against CSV injection);
// a number or a duration is left as it is, negative ones too ("-1,50",
// "-0:30"), so that its column still adds up. Then the cell is put in double
// quotes (quotes inside doubled) when it holds a ";", a quote or a line end.
std::string CsvCell(std::string_view text);

// A row of such cells: ";" between them, CRLF at the end.
std::string CsvRow(const std::vector<std::string>& cells);

}  // namespace stempeluhr
