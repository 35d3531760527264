// Small helpers the unit tests share: the message of the AppError a call
// throws, and the members of a name/value list as plain pairs.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_error.h"
#include "shell/name_values.h"

namespace stempeluhr::testing {

// The message of the AppError that `run` throws, or "(no AppError)".
inline std::string AppErrorMessage(const std::function<void()>& run) {
  try {
    run();
  } catch (const AppError& e) {
    return e.what();
  }
  return "(no AppError)";
}

using Members = std::vector<std::pair<std::string, std::string>>;

inline Members MembersOf(const NameValues& values) {
  Members members;
  for (std::size_t i = 0; i < values.Count(); ++i) {
    members.emplace_back(values.NameAt(i), values.ValueAt(i));
  }
  return members;
}

}  // namespace stempeluhr::testing
