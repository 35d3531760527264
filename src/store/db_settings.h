// The database keys of the settings file, shared by the three programs:
// db_host, db_user, db_password, db_name (required); db_port, db_socket,
// db_charset, db_connect_timeout, db_timeout (optional). Read once per
// connection; pure apart from the Settings it is given.
#pragma once

#include <string>

namespace stempeluhr {

class Settings;

struct DBSettings {
  std::string host;  // one host, or several separated by commas (host_list.h)
  std::string user;
  std::string password;
  std::string name;
  unsigned port = 0;                // 0: the client library's default
  std::string socket;               // empty: the client library's default
  std::string charset = "utf8mb4";  // empty: the client library's default
  // Seconds. A server that does not answer (stopped, or packets dropped)
  // ends the request with an error instead of holding it forever.
  unsigned connect_timeout = 5;  // to establish the connection
  unsigned timeout = 30;         // each read or write on it
};

// Throws AppError naming a missing key, or a key (with the file it came from)
// whose value cannot be used: a port in db_host, or a number key that is not
// a number in its range (Settings::Number): db_port 1 to 65535, the timeouts
// 1 to 86400 seconds.
DBSettings ReadDatabaseSettings(const Settings& settings);

}  // namespace stempeluhr
