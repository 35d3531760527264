// How passwords are stored in `user`.`pwd` and checked against what was
// typed: the reversible cipher form of PasswordCipher (the default, which
// existing rows and outside readers of `pwd` rely on), or an Argon2id hash
// (setting password_storage = argon2id). Both forms are always read, so an
// installation can switch either way; with argon2id, a row found in the
// cipher form or hashed with weaker parameters is to be stored again.
//
// `settings` must outlive the object. Not thread-safe; one per worker, kept
// in Secrets. The password_key and libsodium are only touched when a row in
// their form is stored or checked, so a request that does neither pays
// nothing for them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "security/password_cipher.h"
#include "shell/settings.h"

namespace stempeluhr {

enum class PasswordForm { kCipher, kArgon2id };

// Argon2id cost of new hashes: OWASP's minimum (m = 19 MiB, t = 2, p = 1;
// libsodium always uses one lane). About 40 ms of one core per hash or
// check, measured with bench/password_hash_cost, see docs/deploy.md.
inline constexpr std::size_t kArgon2MemoryBytes = std::size_t{19} << 20;
inline constexpr unsigned long long kArgon2Passes = 2;

// Whether `stored` is a hash ("$argon2id$...", or "$argon2i$..." from
// another program using libsodium); the cipher form is hex digits only.
bool IsPasswordHash(std::string_view stored);

struct PasswordCheck {
  bool match = false;
  // Only with a match: the row is not in the configured form, or is a hash
  // weaker than the configured parameters; store Store(typed) in its place.
  bool needs_restore = false;
};

class PasswordStorage {
 public:
  // Reads password_storage: "cipher" (also when missing or empty) or
  // "argon2id"; throws the AppError of SettingError for anything else.
  explicit PasswordStorage(const Settings& settings);
  PasswordStorage(const PasswordStorage&) = delete;
  PasswordStorage& operator=(const PasswordStorage&) = delete;

  PasswordForm form() const { return form_; }

  // The stored form of `password` (trimmed by the caller) in the configured
  // form. Throws the AppError of a missing password_key (cipher form), or
  // when the hash cannot be made (no memory for it).
  std::string Store(std::string_view password);

  // Whether `typed` is the password of the row `stored`, in either form. An
  // empty `typed` and a malformed hash match nothing; a cipher value that
  // cannot be read throws as PasswordCipher::Decrypt does.
  PasswordCheck Matches(std::string_view stored, std::string_view typed);

 private:
  PasswordCipher& Cipher();
  // sodium_init() before the first hash or check of this object; it is
  // idempotent and thread-safe, so no process-wide flag of ours is needed.
  void UseSodium();
  bool WeakerThanConfigured(const std::string& hash) const;

  const Settings& settings_;
  PasswordForm form_;
  std::optional<PasswordCipher> cipher_;
  bool sodium_ready_ = false;
};

}  // namespace stempeluhr
