#include "security/client_address.h"

#include "security/utf8.h"

namespace stempeluhr {

std::string ClientAddress(const Request& request) {
  // Cut on a character boundary: half a character would make the address
  // invalid UTF-8, which its columns refuse.
  for (std::string_view name : {"X_FORWARDED_FOR", "CLIENT_IP"}) {
    std::string value(Utf8Prefix(request.Variable(name), kMaxAddressBytes));
    if (!value.empty()) return value;
  }
  return std::string(Utf8Prefix(request.Variable("REMOTE_ADDR"), kMaxAddressBytes));
}

}  // namespace stempeluhr
