/*
 * Splits a db_host value at commas into host entries with ports. ParseHostList does all the
 * parsing and reports a bad port as nullopt. DBHostList turns that nullopt into an AppError, and
 * IsDBHostList only asks whether parsing succeeds, passing 0 as the port because the entries are
 * discarded.
 */
#include "store/host_list.h"

#include <optional>
#include <utility>

#include "shell/app_error.h"
#include "shell/ascii.h"

namespace stempeluhr {
namespace {

std::string_view Trim(std::string_view text) { return TrimAscii(text, kSpaceAndTab); }

// The entries of `text`; nullopt when a port is not a number from 1 to
// 65535.
std::optional<std::vector<DBHost>> ParseHostList(std::string_view text, unsigned default_port) {
  std::vector<DBHost> hosts;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = Trim(text.substr(0, comma));
    if (!entry.empty()) {
      // The last colon splits the name from the port, so "db2 : 3307" gives the name "db2" and the
      // port 3307 after trimming.
      const std::size_t colon = entry.rfind(':');
      if (colon == std::string_view::npos) {
        hosts.push_back({std::string(entry), default_port});
      } else {
        const std::optional<long long> port = DecimalNumber(entry.substr(colon + 1), 1, kMaxPort);
        if (!port) return std::nullopt;
        hosts.push_back({std::string(Trim(entry.substr(0, colon))), static_cast<unsigned>(*port)});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // An empty or all-blank setting still yields one entry, with an empty name.
  if (hosts.empty()) hosts.push_back({"", default_port});
  return hosts;
}

}  // namespace

std::vector<DBHost> DBHostList(std::string_view text, unsigned default_port) {
  auto hosts = ParseHostList(text, default_port);
  if (!hosts) {
    throw AppError("Setting \"db_host\" names a port that is not a number from 1 to 65535");
  }
  return std::move(*hosts);
}

bool IsDBHostList(std::string_view text) { return ParseHostList(text, 0).has_value(); }

}  // namespace stempeluhr
