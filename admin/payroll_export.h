// `export`: the hours of all staff in one calendar month for payroll.
#pragma once

#include <string>

#include "admin_context.h"

namespace stempeluhr::admin {

void ExportMonth(AdminContext& context, int year, int month, const std::string& out_path);

}  // namespace stempeluhr::admin
