// A FastCGI worker's check of the database's schema version (see
// store/schema_version.h): once at start and, while the database could not
// be reached, again before each request until it answers. A worker that
// ended at once on an unreachable database would be started again by its
// supervisor in a loop, and a database that is down is not a reason to stop
// serving the pages that need none; an older database is. One per process.
#pragma once

#include <string>
#include <utility>

namespace stempeluhr {

class SchemaGate {
 public:
  // `settings_path` as the worker takes it: the value of STEMPELUHR_CONFIG,
  // empty for the default path. Nothing is checked yet.
  explicit SchemaGate(std::string settings_path) : settings_path_(std::move(settings_path)) {}

  // False when the database answered with an older version (the message,
  // naming the upgrade command, is on standard error): the process must
  // end. True when it has the version or could not be asked; in the second
  // case the reason is logged (once while it stays the same) and the next
  // call asks again. After one answer that passed, no further queries.
  bool Admits();

 private:
  std::string settings_path_;
  bool passed_ = false;
  std::string last_logged_;
};

}  // namespace stempeluhr
