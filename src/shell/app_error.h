// The one exception type of the program: a failure that ends the request.
// Its message is exactly what the user reads after "Error: " on the 500 page;
// the code location where it was raised becomes the trace line of that page.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace stempeluhr {

class AppError : public std::runtime_error {
 public:
  explicit AppError(const std::string& message,
                    std::source_location where = std::source_location::current())
      : std::runtime_error(message), where_(where) {}

  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

}  // namespace stempeluhr
