#include "shell/app_error.h"
#include "shell/settings.h"
#include "store/connection.h"

namespace stempeluhr {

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
  return db;
}

}  // namespace stempeluhr
