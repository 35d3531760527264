#include "shell/dispatch.h"

#include "shell/app_error.h"
#include "shell/error_pages.h"

namespace stempeluhr {
namespace {

// Calls the handler whose method name equals the request method exactly, in
// the order the framework always compared them. Returns false when the
// method is none of the six (e.g. "get" in lower case): no handler runs.
bool CallHandler(Action& action, const std::string& method) {
  if (method == "PUT") {
    action.Put();
  } else if (method == "POST") {
    action.Post();
  } else if (method == "OPTIONS") {
    action.Options();
  } else if (method == "HEAD") {
    action.Head();
  } else if (method == "GET") {
    action.Get();
  } else if (method == "DELETE") {
    action.Delete();
  } else {
    return false;
  }
  return true;
}

}  // namespace

Answer ErrorAnswer(const std::exception& failure) {
  const auto* app_error = dynamic_cast<const AppError*>(&failure);
  return Answer{500, "Internal Server Error",
                ErrorPage(failure.what(), app_error ? TraceText(*app_error) : std::string())};
}

Answer Dispatch(const Request& request, const Settings& settings, const RouteTable& routes,
               Database& database) {
  try {
    const Route* route = routes.Find(request.path);
    if (route == nullptr) {
      return Answer{404, "Not Found", NotFoundPage(settings.Get("home_url"))};
    }
    std::unique_ptr<Action> action = route->make(request, settings, database);
    if (!CallHandler(*action, request.method)) return Answer{};
    return Answer{200, "OK", action->body()};
  } catch (const MethodNotAllowed&) {
    return Answer{405, "Method Not Allowed", kMethodNotAllowedBody};
  } catch (const std::exception& failure) {
    return ErrorAnswer(failure);
  }
}

}  // namespace stempeluhr
