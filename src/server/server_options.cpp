#include "server/server_options.h"

#include <charconv>

namespace stempeluhr {
namespace {

// Plain decimal digits within [low, high].
std::optional<long> Number(const std::string& text, long low, long high) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& arguments,
                                                std::string& error) {
  ServerOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name != "--listen" && name != "--workers" && name != "--max-requests") {
      error = "unknown argument \"" + name + "\"";
      return std::nullopt;
    }
    if (i + 1 == arguments.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    const std::string& value = arguments[++i];
    if (name == "--listen") {
      if (value.empty()) {
        error = "--listen needs a socket path or host:port";
        return std::nullopt;
      }
      options.listen = value;
    } else if (name == "--workers") {
      const auto number = Number(value, 1, kMaxWorkers);
      if (!number) {
        error = "--workers needs a number from 1 to " + std::to_string(kMaxWorkers);
        return std::nullopt;
      }
      options.workers = static_cast<int>(*number);
    } else {
      const auto number = Number(value, 0, 1000000000);
      if (!number) {
        error = "--max-requests needs a number of requests (0: no limit)";
        return std::nullopt;
      }
      options.max_requests = *number;
    }
  }
  return options;
}

}  // namespace stempeluhr
