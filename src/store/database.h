// The database of one process: the connection to the server, opened on the
// first request that needs it and kept for the requests that follow. A CGI
// process serves one request, a FastCGI worker many; the actions see the same
// object either way and never open connections of their own.
#pragma once

#include <memory>

#include "store/connection.h"

namespace stempeluhr {

class Settings;

class Database {
 public:
  // Nothing is read or opened yet: a request that never touches the
  // database (the information page, a 404) needs neither the db_* keys nor
  // the client library. `settings` must outlive the object.
  explicit Database(const Settings& settings) : settings_(settings) {}
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The kept connection; connects on first use with the settings' db_* keys
  // and throws their AppError when that fails. On later uses it only follows
  // a change of the time zone's offset (Connection::FollowTimeZone).
  Connection& KeptConnection();

  // Closes the connection (if any); the next KeptConnection() opens a new one. After
  // a failed request nothing of its session (an open transaction, a lock, a
  // half-read result) may reach the next one.
  void Discard();

  // Between requests: closes a kept connection that the server has ended
  // (restarted, timed out, killed), so that the next KeptConnection() opens a fresh
  // one instead of failing on the dead one. Never call it while a
  // Transaction or a result of the connection is alive.
  void DropIfClosed();

 private:
  const Settings& settings_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace stempeluhr
