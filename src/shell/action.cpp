/*
 * Each default handler throws MethodNotAllowed, which the dispatcher answers with 405, and Render
 * stores the filled template as the body the dispatcher reads afterwards.
 */
#include "shell/action.h"

#include "shell/render.h"

namespace stempeluhr {

void Action::Get() { throw MethodNotAllowed{}; }
void Action::Post() { throw MethodNotAllowed{}; }
void Action::Put() { throw MethodNotAllowed{}; }
void Action::Delete() { throw MethodNotAllowed{}; }
void Action::Head() { throw MethodNotAllowed{}; }
void Action::Options() { throw MethodNotAllowed{}; }

void Action::Render(const std::string& file_name, const std::vector<std::string>& values) {
  // The body is replaced rather than appended to, so only the last Render call counts.
  body_ = RenderTemplate(file_name, values);
}

}  // namespace stempeluhr
