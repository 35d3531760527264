// A value bound to a statement's "?": SQL NULL, an integer or a text. Shared
// by the connection (its callers pass them) and the statement (which binds
// them without copying).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace stempeluhr {

using Param = std::variant<std::monostate, std::int64_t, std::string>;

}  // namespace stempeluhr
