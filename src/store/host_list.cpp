#include "store/host_list.h"

#include "shell/app_error.h"
#include "shell/ascii.h"

namespace stempeluhr {
namespace {

std::string_view Trim(std::string_view text) { return TrimAscii(text, kSpaceAndTab); }

unsigned Port(std::string_view text) {
  const std::optional<long long> port = DecimalNumber(text, 1, kMaxPort);
  if (!port) {
    throw AppError("Setting \"db_host\" names a port that is not a number from 1 to 65535");
  }
  return static_cast<unsigned>(*port);
}

}  // namespace

std::vector<DBHost> DBHostList(std::string_view text, unsigned default_port) {
  std::vector<DBHost> hosts;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = Trim(text.substr(0, comma));
    if (!entry.empty()) {
      const std::size_t colon = entry.rfind(':');
      if (colon == std::string_view::npos) {
        hosts.push_back({std::string(entry), default_port});
      } else {
        hosts.push_back({std::string(Trim(entry.substr(0, colon))), Port(entry.substr(colon + 1))});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  if (hosts.empty()) hosts.push_back({"", default_port});
  return hosts;
}

}  // namespace stempeluhr
