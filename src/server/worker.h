// What one process of the web program keeps across the requests it serves:
// the route table, the settings and the database connection. A CGI process
// makes one Worker and serves one request; a FastCGI worker serves many with
// the same one. Nothing of a request outlives its Serve() call: the actions
// are made per request, and after a failed request (a 500 answer) the
// connection is closed, so no open transaction, lock or session state of it
// reaches the next one. One per process, not thread-safe.
#pragma once

#include <memory>
#include <string>

#include "server/kept_settings.h"
#include "shell/answer.h"
#include "shell/cgi_input.h"
#include "shell/routes.h"
#include "store/database.h"

namespace stempeluhr {

class Worker {
 public:
  // `process_settings_path` names the settings file for requests that do not
  // carry STEMPELUHR_CONFIG themselves (a FastCGI worker started with it in
  // its environment); empty: the default path.
  explicit Worker(std::string process_settings_path);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker();

  // The answer to one request, or the refusal the reader already made.
  Answer Serve(const RequestOrAnswer& input);

  // The settings are read again before the next request (SIGHUP).
  void ReloadSettings() { settings_.RequestReload(); }

 private:
  const Settings& CurrentSettings(const Request& request);

  std::string process_settings_path_;
  RouteTable routes_;
  KeptSettings settings_;
  // Refers to the settings in `settings_`: replaced whenever they are read.
  std::unique_ptr<Database> database_;
};

}  // namespace stempeluhr
