#include "server/worker.h"

#include <utility>

#include "actions/account.h"
#include "actions/clock.h"
#include "actions/hours.h"
#include "actions/login.h"
#include "actions/report.h"
#include "actions/server_information.h"
#include "shell/dispatch.h"
#include "store/time_zone.h"

namespace stempeluhr {
namespace {

RouteTable BuildRoutes() {
  RouteTable routes;
  RegisterLoginRoutes(routes);
  RegisterClockRoutes(routes);
  RegisterReportRoutes(routes);
  RegisterHoursRoutes(routes);
  RegisterAccountRoutes(routes);
  RegisterServerInformationRoutes(routes);
  return routes;
}

}  // namespace

Worker::Worker(std::string process_settings_path)
    : process_settings_path_(std::move(process_settings_path)), routes_(BuildRoutes()) {}

Worker::~Worker() = default;

const Settings& Worker::CurrentSettings(const Request& request) {
  std::string named = request.Variable("STEMPELUHR_CONFIG");
  if (named.empty()) named = process_settings_path_;
  const std::string path = SettingsPath(named.c_str());
  if (settings_.Stale(path)) {
    // The connection was made with the old settings' db_* keys.
    database_.reset();
    settings_.Load(path);
    try {
      UseTimeZone(settings_.current());
    } catch (...) {
      settings_.RequestReload();  // the next request tries again and fails the same way
      throw;
    }
    database_ = std::make_unique<Database>(settings_.current());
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
    Answer answer = Dispatch(request, settings, routes_, *database_);
    if (answer.status == 500) database_->Discard();
    return answer;
  } catch (const std::exception& failure) {
    return ErrorAnswer(failure);
  }
}

}  // namespace stempeluhr
