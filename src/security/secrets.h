// What is derived from the keys of one settings file: the password storage
// (password_storage, and password_key for the cipher form) and the session
// signer (session_key). Each is made at its first use, so a request that
// needs neither pays nothing and a missing key fails only the requests that
// need it; a long-lived process keeps the object until it reads its settings
// again. `settings` must outlive it.
#pragma once

#include <optional>

#include "security/password_storage.h"
#include "security/session_signature.h"
#include "shell/settings.h"

namespace stempeluhr {

class Secrets {
 public:
  explicit Secrets(const Settings& settings) : settings_(settings) {}
  Secrets(const Secrets&) = delete;
  Secrets& operator=(const Secrets&) = delete;

  // Throw the AppError of a wrong password_storage / missing session_key;
  // the storage throws for a missing password_key when it needs the key.
  PasswordStorage& password_storage() {
    if (!password_storage_) password_storage_.emplace(settings_);
    return *password_storage_;
  }
  const SessionSigner& session_signer() {
    if (!session_signer_) session_signer_.emplace(settings_.Get("session_key"));
    return *session_signer_;
  }

 private:
  const Settings& settings_;
  std::optional<PasswordStorage> password_storage_;
  std::optional<SessionSigner> session_signer_;
};

}  // namespace stempeluhr
