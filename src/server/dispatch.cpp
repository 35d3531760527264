#include "server/dispatch.h"

#include "shell/error_pages.h"

namespace stempeluhr {

Answer Dispatch(const RouteTable& routes, const RequestContext& context) {
  const Route* route = routes.Find(context.request.path);
  if (route == nullptr) {
    return Answer{404, "Not Found", NotFoundPage(context.settings.Get("home_url"))};
  }
  // The method name is compared exactly: a method of HTTP that no page
  // serves is not allowed, while anything else (e.g. "get" in lower case)
  // calls no handler and gets an empty page, as it always did.
  const std::string& method = context.request.method;
  Handler handler = nullptr;
  if (method == "GET") {
    handler = route->handlers.get;
  } else if (method == "POST") {
    handler = route->handlers.post;
  } else if (method != "PUT" && method != "OPTIONS" && method != "HEAD" && method != "DELETE") {
    return Answer{};
  }
  if (handler == nullptr) return Answer{405, "Method Not Allowed", kMethodNotAllowedBody};
  return handler(context);
}

}  // namespace stempeluhr
