// What one process of the web program keeps across the requests it serves,
// and the one place where a request's failure is caught. Kept: the route
// table, the settings, and what is made from them (the database connection,
// the password cipher and session signer), all replaced together when the
// settings are read again; and the templates. A CGI process makes one Worker
// and serves one request; a FastCGI worker serves many with the same one.
// Nothing of a request outlives its Serve() call: after a failed request
// the connection is closed, so no open transaction, lock or session state of
// it reaches the next one. One per process, not thread-safe.
#pragma once

#include <memory>
#include <string>

#include "security/secrets.h"
#include "server/kept_settings.h"
#include "server/routes.h"
#include "shell/answer.h"
#include "shell/cgi_input.h"
#include "shell/render.h"
#include "store/database.h"

namespace stempeluhr {

class Worker {
 public:
  // `process_settings_path` names the settings file for requests that do not
  // carry STEMPELUHR_CONFIG themselves (a FastCGI worker started with it in
  // its environment); empty: the default path. Tests pass routes and a
  // template clock of their own.
  explicit Worker(std::string process_settings_path, RouteTable routes = ProgramRoutes(),
                  TemplateCache::WallClock template_clock = &TemplateCache::RealTime);
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker();

  // The answer to one request, or the refusal the reader already made. Any
  // failure becomes the 500 answer here.
  Answer Serve(const RequestOrAnswer& input);

  // The settings are read again before the next request (SIGHUP).
  void ReloadSettings() { settings_.RequestReload(); }

 private:
  // The settings for `request`, read again (with all that is made from
  // them) when they changed.
  const Settings& CurrentSettings(const Request& request);

  std::string process_settings_path_;
  RouteTable routes_;
  KeptSettings settings_;
  // Both refer to the settings in `settings_` and are replaced whenever
  // those are read.
  std::unique_ptr<Database> database_;
  std::unique_ptr<Secrets> secrets_;
  TemplateCache templates_;
};

}  // namespace stempeluhr
