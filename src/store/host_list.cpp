#include "store/host_list.h"

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

unsigned Port(std::string_view text) {
  constexpr unsigned kMaxPort = 65535;
  unsigned port = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || port > kMaxPort) {
      port = 0;
      break;
    }
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  if (port == 0 || port > kMaxPort) {
    throw AppError("Setting \"db_host\" names a port that is not a number from 1 to 65535");
  }
  return port;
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
