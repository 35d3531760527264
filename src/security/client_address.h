// The client address recorded with a clock event, an account and a job.
#pragma once

#include <string>

#include "shell/request.h"

namespace stempeluhr {

// The client address columns are VARCHAR(255).
inline constexpr std::size_t kMaxAddressBytes = 255;

// The first non-empty of X_FORWARDED_FOR, CLIENT_IP, REMOTE_ADDR (the last
// even when empty), each cut to at most kMaxAddressBytes bytes on a UTF-8
// character boundary; read through the request (the first version's GetIP).
std::string ClientAddress(const Request& request);

// The address that counts failed sign-ins and decides a pause: REMOTE_ADDR,
// since anyone can send X-Forwarded-For. Only when REMOTE_ADDR is one of
// `trusted_proxies` (the setting, a comma-separated list of addresses) the
// forwarded list is read, from its right end: the first entry that is not a
// trusted proxy itself is the client. Cut like ClientAddress().
std::string CountedClientAddress(const Request& request, std::string_view trusted_proxies);

}  // namespace stempeluhr
