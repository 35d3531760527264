#include "payroll_export.h"

namespace stempeluhr::admin {

void ExportMonth(AdminContext&, int, int, const std::string&) {
  throw Refusal("export is not built yet");
}

}  // namespace stempeluhr::admin
