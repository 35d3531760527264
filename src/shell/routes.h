// The route table: request path -> action class. Filled once at start-up by
// the action source files (in a fixed order), read-only afterwards. Matching
// ignores one leading "/" on either side and compares levels byte for byte.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/action.h"

namespace stempeluhr {

using ActionFactory = std::unique_ptr<Action> (*)(const Request&, const Settings&, Database&);

struct Route {
  std::string pattern;  // stored lower-cased
  ActionFactory make;
  bool is_default = false;
};

template <typename ActionType>
std::unique_ptr<Action> MakeAction(const Request& request, const Settings& settings,
                                   Database& database) {
  return std::make_unique<ActionType>(request, settings, database);
}

// True when `path` is served by `pattern`: both cut at the first "?", one
// leading "/" removed from each, then equal level by level; a path with
// anything left over (another level or a trailing "/") does not match.
bool RouteMatches(std::string_view pattern, std::string_view path);

class RouteTable {
 public:
  // Enters a route; the pattern is stored lower-cased. Throws AppError for a
  // pattern registered twice or a second default route.
  void Register(std::string_view pattern, ActionFactory make, bool is_default = false);

  template <typename ActionType>
  void Register(std::string_view pattern, bool is_default = false) {
    Register(pattern, &MakeAction<ActionType>, is_default);
  }

  // The first route in registration order that matches, else the default
  // route, else nullptr.
  const Route* Find(std::string_view path) const;

  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

}  // namespace stempeluhr
