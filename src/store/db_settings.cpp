#include "store/db_settings.h"

#include "shell/settings.h"
#include "store/host_list.h"

namespace stempeluhr {
namespace {

// At least 1 second (0 would mean "wait forever" to the client library) and
// at most a day.
constexpr long long kMaxSeconds = 86400;

unsigned Seconds(const Settings& settings, std::string_view key, unsigned fallback) {
  return static_cast<unsigned>(
      settings.Number(key, 1, kMaxSeconds, fallback, "a number of seconds"));
}

}  // namespace

DBSettings ReadDatabaseSettings(const Settings& settings) {
  DBSettings db;
  db.host = settings.Get("db_host");
  if (!IsDBHostList(db.host)) {
    throw SettingError(settings, "db_host", "names a port that is not a number from 1 to 65535");
  }
  db.user = settings.Get("db_user");
  db.password = settings.Get("db_password");
  db.name = settings.Get("db_name");
  // The same range as a port written into db_host (host_list.h).
  db.port = static_cast<unsigned>(settings.Number("db_port", 1, kMaxPort, 0, "a port number"));
  db.socket = settings.GetOr("db_socket", "");
  db.charset = settings.GetOr("db_charset", "utf8mb4");
  db.connect_timeout = Seconds(settings, "db_connect_timeout", db.connect_timeout);
  db.timeout = Seconds(settings, "db_timeout", db.timeout);
  return db;
}

}  // namespace stempeluhr
