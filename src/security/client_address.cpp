#include "security/client_address.h"

#include <algorithm>

#include "security/utf8.h"
#include "shell/ascii.h"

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

std::string CountedClientAddress(const Request& request, std::string_view trusted_proxies) {
  const std::string remote = request.Variable("REMOTE_ADDR");
  const std::string forwarded_list = request.Variable("X_FORWARDED_FOR");
  const std::vector<std::string_view> trusted = CommaList(trusted_proxies);
  const auto is_trusted = [&](std::string_view address) {
    return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
  };
  std::string_view counted = remote;
  if (is_trusted(remote)) {
    // Each proxy appends the address it received from; entries left of
    // the first untrusted one may be anything a client wrote.
    const std::vector<std::string_view> forwarded = CommaList(forwarded_list);
    for (auto entry = forwarded.rbegin(); entry != forwarded.rend(); ++entry) {
      counted = *entry;
      if (!is_trusted(*entry)) break;
    }
  }
  return std::string(Utf8Prefix(counted, kMaxAddressBytes));
}

}  // namespace stempeluhr
