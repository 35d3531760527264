// The db_host setting as a list: "db1, db2:3307, db3" names the nodes of a
// cluster, tried in order. A host without ":port" takes db_port (0: the
// client library's default). Pure: no I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr {

// The largest port number; a port is from 1 to this, in db_host and db_port.
inline constexpr unsigned kMaxPort = 65535;

struct DBHost {
  std::string name;  // empty: the client library's default (localhost)
  unsigned port = 0;
  bool operator==(const DBHost&) const = default;
};

// At least one entry (an empty setting gives one with an empty name). Blanks
// around names are dropped, empty entries skipped. Throws AppError naming
// db_host when a port is not a number from 1 to 65535.
std::vector<DBHost> DBHostList(std::string_view text, unsigned default_port);

// Whether DBHostList(text, ...) takes `text` without an error: the settings
// reader asks first, where it still knows the file the value came from.
bool IsDBHostList(std::string_view text);

}  // namespace stempeluhr
