// Counted sign-in attempts in the database, so that CGI processes, FastCGI
// workers and cluster nodes share the count: failed logins (and failed
// password checks of the account form and the password form), and password
// reset requests, each per account and per client address (the counted
// address, see CountedClientAddress). The pauses are those of
// attempt_pause.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "actions/request_context.h"
#include "security/attempt_pause.h"
#include "store/connection.h"

namespace stempeluhr {

enum class AttemptKind { kLogin, kPasswordReset };

class AttemptThrottle {
 public:
  // `connection` must outlive the object.
  AttemptThrottle(const RequestContext& context, Connection& connection, AttemptKind kind);

  // The pause message while the client address is paused.
  std::optional<std::string> AddressPause();
  // The pause message while the account is paused.
  std::optional<std::string> AccountPause(std::int64_t user);
  // The same two from the counts that the login's look-up of the user row
  // (kSelectUserForLogin) read along: no further round trip.
  std::optional<std::string> AddressPauseOf(const Row& user_for_login);
  std::optional<std::string> AccountPauseOf(const Row& user_for_login);
  // Counts one attempt of the client address, and of the account when one
  // is named.
  void Record(std::optional<std::int64_t> user);
  void RecordAddress();
  void RecordAccount(std::int64_t user);
  // Forgets the account's counted attempts (a successful login); writes
  // only when AccountPause() found some.
  void ClearAccount(std::int64_t user);

  const std::string& address() const { return address_; }

 private:
  AttemptCount Count(const char* kind, const std::string& subject);
  std::optional<std::string> AccountPauseOf(const AttemptCount& count);

  Connection& connection_;
  AttemptKind kind_;
  std::string address_;
  std::int64_t account_attempts_ = -1;  // as AccountPause() found them; -1: not asked
};

}  // namespace stempeluhr
