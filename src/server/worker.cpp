/*
 * Serves one request. The settings path comes from the request's STEMPELUHR_CONFIG, else from the
 * process path. Stale settings are read again, and the database and secrets are rebuilt from them.
 * The request then goes to Dispatch. Any std::exception on that path becomes the error answer,
 * after the connection is discarded.
 */
#include "server/worker.h"

#include <utility>

#include "server/dispatch.h"
#include "shell/error_pages.h"
#include "store/time_zone.h"

namespace stempeluhr {

Worker::Worker(std::string process_settings_path, RouteTable routes,
               TemplateCache::WallClock template_clock)
    : process_settings_path_(std::move(process_settings_path)),
      routes_(std::move(routes)),
      templates_(std::move(template_clock)) {}

Worker::~Worker() = default;

const Settings& Worker::CurrentSettings(const Request& request) {
  std::string named = request.Variable("STEMPELUHR_CONFIG");
  if (named.empty()) named = process_settings_path_;
  const std::string path = SettingsPath(named.c_str());
  if (settings_.Stale(path)) {
    // The connection was made with the old settings' db_* keys, the cipher
    // and signer with their keys.
    database_.reset();
    secrets_.reset();
    settings_.Load(path);
    try {
      UseTimeZone(settings_.current());
    } catch (...) {
      // database_ and secrets_ are still null here; forcing Stale() to true keeps the next request
      // from reaching the else branch, which dereferences database_.
      settings_.RequestReload();  // the next request tries again and fails the same way
      throw;
    }
    database_ = std::make_unique<Database>(settings_.current());
    secrets_ = std::make_unique<Secrets>(settings_.current());
  } else {
    database_->DropIfClosed();
  }
  return settings_.current();
}

Answer Worker::Serve(const RequestOrAnswer& input) {
  if (const auto* refusal = std::get_if<Answer>(&input)) return *refusal;
  const Request& request = std::get<Request>(input);
  try {
    const Settings& settings = CurrentSettings(request);
    return Dispatch(routes_, RequestContext{request, settings, *database_, *secrets_, templates_});
  } catch (const std::exception& failure) {
    // database_ is null when the failure came from reading the settings.
    if (database_) database_->Discard();
    return ErrorAnswer(failure);
  }
}

}  // namespace stempeluhr
