// What is derived from the keys of one settings file: the password cipher
// (password_key) and the session signer (session_key). Each is made at its
// first use, so a request that needs neither pays nothing and a missing key
// fails only the requests that need it; a long-lived process keeps the
// object until it reads its settings again. `settings` must outlive it.
#pragma once

#include <optional>

#include "security/password_cipher.h"
#include "security/session_signature.h"
#include "shell/settings.h"

namespace stempeluhr {

class Secrets {
 public:
  explicit Secrets(const Settings& settings) : settings_(settings) {}
  Secrets(const Secrets&) = delete;
  Secrets& operator=(const Secrets&) = delete;

  // Throw the AppError of a missing password_key / session_key.
  PasswordCipher& password_cipher() {
    if (!password_cipher_) password_cipher_.emplace(settings_.Get("password_key"));
    return *password_cipher_;
  }
  const SessionSigner& session_signer() {
    if (!session_signer_) session_signer_.emplace(settings_.Get("session_key"));
    return *session_signer_;
  }

 private:
  const Settings& settings_;
  std::optional<PasswordCipher> password_cipher_;
  std::optional<SessionSigner> session_signer_;
};

}  // namespace stempeluhr
