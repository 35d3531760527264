// The route table: request path -> the handlers of its methods. The program's
// table is built once per process (ProgramRoutes) and read-only afterwards.
// Matching ignores one leading "/" on either side and compares levels byte
// for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "actions/request_context.h"

namespace stempeluhr {

// The handlers of one route; a method without one answers "method not
// allowed". The pages of this program are reached by GET and POST only.
struct Handlers {
  Handler get = nullptr;
  Handler post = nullptr;
};

struct Route {
  std::string pattern;  // stored lower-cased
  Handlers handlers;
  bool is_default = false;
};

// True when `path` is served by `pattern`: both cut at the first "?", one
// leading "/" removed from each, then equal level by level; a path with
// anything left over (another level or a trailing "/") does not match.
bool RouteMatches(std::string_view pattern, std::string_view path);

class RouteTable {
 public:
  // Enters a route; the pattern is stored lower-cased. Throws AppError for a
  // pattern registered twice or a second default route.
  void Register(std::string_view pattern, Handlers handlers, bool is_default = false);

  // The first route in registration order that matches, else the default
  // route, else nullptr.
  const Route* Find(std::string_view path) const;

  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// Every page of the web program: the route names are the links of the
// templates and static pages (e.g. "settings" is the clock button).
RouteTable ProgramRoutes();

}  // namespace stempeluhr
