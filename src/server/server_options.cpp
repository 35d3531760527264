/*
 * Reads the arguments as name and value pairs, where each value is the argument after its name.
 * The first error stops parsing and fills `error`. A name given twice keeps its last value, and
 * names left out keep the defaults of ServerOptions.
 */
#include "server/server_options.h"

#include "shell/ascii.h"

namespace stempeluhr {

std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& arguments,
                                                std::string& error) {
  ServerOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (name != "--listen" && name != "--workers" && name != "--max-requests") {
      error = "unknown argument \"" + name + "\"";
      return std::nullopt;
    }
    // A name in the last place has no value to take.
    if (i + 1 == arguments.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    // The ++i consumes the value, so the loop resumes at the next name; in "--listen --workers",
    // the text "--workers" is taken as the listen address.
    const std::string& value = arguments[++i];
    if (name == "--listen") {
      if (value.empty()) {
        error = "--listen needs a socket path or host:port";
        return std::nullopt;
      }
      options.listen = value;
    } else if (name == "--workers") {
      const auto number = DecimalNumber(value, 1, kMaxWorkers);
      if (!number) {
        error = "--workers needs a number from 1 to " + std::to_string(kMaxWorkers);
        return std::nullopt;
      }
      options.workers = static_cast<int>(*number);
    } else {
      // 0 is within the accepted range and means no limit.
      const auto number = DecimalNumber(value, 0, 1000000000);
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
