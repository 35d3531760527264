#include "shell/app_error.h"
#include "shell/settings.h"
#include "store/connection.h"

namespace stempeluhr {

namespace {

// A whole number of seconds, at least 1 (0 would mean "wait forever" to the
// client library) and at most a day.
unsigned Seconds(const Settings& settings, std::string_view key, unsigned fallback) {
  const std::string text = settings.GetOr(key, "");
  if (text.empty()) return fallback;
  constexpr unsigned long kMaxSeconds = 86400;
  std::size_t used = 0;
  unsigned long seconds = 0;
  try {
    seconds = std::stoul(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.front() < '0' || text.front() > '9' || seconds == 0 ||
      seconds > kMaxSeconds) {
    throw AppError("Setting \"" + std::string(key) + "\" in \"" + settings.path() +
                   "\" is not a number of seconds (1 to 86400)");
  }
  return static_cast<unsigned>(seconds);
}

}  // namespace

DBSettings DBSet(const Settings& settings) {
  DBSettings db;
  db.host = settings.Get("db_host");
  db.user = settings.Get("db_user");
  db.password = settings.Get("db_password");
  db.name = settings.Get("db_name");
  const std::string port = settings.GetOr("db_port", "");
  if (!port.empty()) {
    try {
      db.port = static_cast<unsigned>(std::stoul(port));
    } catch (const std::exception&) {
      throw AppError("Setting \"db_port\" in \"" + settings.path() + "\" is not a port number");
    }
  }
  db.socket = settings.GetOr("db_socket", "");
  db.charset = settings.GetOr("db_charset", "utf8mb4");
  db.connect_timeout = Seconds(settings, "db_connect_timeout", db.connect_timeout);
  db.timeout = Seconds(settings, "db_timeout", db.timeout);
  return db;
}

}  // namespace stempeluhr
