#include "shell/action.h"

#include "shell/render.h"

namespace stempeluhr {

void TBrookAction::Get() { throw MethodNotAllowed{}; }
void TBrookAction::Post() { throw MethodNotAllowed{}; }
void TBrookAction::Put() { throw MethodNotAllowed{}; }
void TBrookAction::Delete() { throw MethodNotAllowed{}; }
void TBrookAction::Head() { throw MethodNotAllowed{}; }
void TBrookAction::Options() { throw MethodNotAllowed{}; }

void TBrookAction::Render(const std::string& file_name, const std::vector<std::string>& values) {
  body_ = RenderTemplate(file_name, values);
}

}  // namespace stempeluhr
