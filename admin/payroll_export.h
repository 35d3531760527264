// `export`: the hours of all staff in one calendar month for payroll. Every
// person's periods go through the hours list the mail and the "Meine
// Stunden" page use (the same durations, rounding and CSV conventions); the
// export only puts the person's name in front of each row and adds a table
// with one total per person. It reads the staff and the month's periods in
// one query each and writes the rows as it goes, so its time and memory
// grow with one month of periods, not with the years kept.
#pragma once

#include <string>

#include "admin_context.h"
#include "output_file.h"

namespace stempeluhr::admin {

// With `out_path` the periods go into that file and the totals into
// TotalsPath(out_path), both created for the operator alone (OutputFile);
// an existing file is refused or, with kReplace, replaced. Without, both go
// to context.out as two sections (a failure half-way leaves the first part
// written there). Periods still open are left out, each with a warning.
void ExportMonth(AdminContext& context, int year, int month, const std::string& out_path,
                 ExistingFile existing);

// "hours.csv" -> "hours-totals.csv", "hours" -> "hours-totals.csv".
std::string TotalsPath(const std::string& out_path);

}  // namespace stempeluhr::admin
