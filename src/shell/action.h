// Base class of the actions. One object serves one request: the dispatcher
// creates it, hands it the request, the settings and the process's database,
// calls the handler of the
// request method and reads the rendered body. A handler the action does not
// override answers "method not allowed"; failures are AppError exceptions.
#pragma once

#include <string>
#include <vector>

#include "shell/request.h"
#include "shell/settings.h"

namespace stempeluhr {

class Database;  // the store's per-process connection holder

class Action {
 public:
  Action(const Request& request, const Settings& settings, Database& database)
      : request_(request), settings_(settings), database_(database) {}
  virtual ~Action() = default;
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  // Each throws MethodNotAllowed unless the action overrides it.
  virtual void Get();
  virtual void Post();
  virtual void Put();
  virtual void Delete();
  virtual void Head();
  virtual void Options();

  const std::string& body() const { return body_; }

 protected:
  const NameValues& Fields() const { return request_.fields; }
  const NameValues& Params() const { return request_.params; }
  const Request& request() const { return request_; }
  const Settings& settings() const { return settings_; }
  Database& database() const { return database_; }

  // Replaces the body with the filled template; see RenderTemplate().
  void Render(const std::string& file_name, const std::vector<std::string>& values);

 private:
  const Request& request_;
  const Settings& settings_;
  Database& database_;
  std::string body_;
};

// Thrown by the handlers an action does not override; the dispatcher turns
// it into the 405 answer.
struct MethodNotAllowed {};

}  // namespace stempeluhr
