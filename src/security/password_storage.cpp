#include "security/password_storage.h"

#include <sodium.h>

#include <charconv>

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

// Every hash libsodium writes begins so ("$argon2id$" or "$argon2i$"); the
// cipher form is uppercase hex and never does.
constexpr std::string_view kHashPrefix = "$argon2";

// `user`.`pwd` is VARCHAR(255); the longest hash libsodium writes must fit.
static_assert(crypto_pwhash_argon2id_STRBYTES - 1 <= 255);
static_assert(kArgon2MemoryBytes >= crypto_pwhash_argon2id_MEMLIMIT_MIN &&
              kArgon2MemoryBytes <= crypto_pwhash_argon2id_MEMLIMIT_MAX);
static_assert(kArgon2Passes >= crypto_pwhash_argon2id_OPSLIMIT_MIN &&
              kArgon2Passes <= crypto_pwhash_argon2id_OPSLIMIT_MAX);

// The number after `name` ("m=", "t=") in the parameter field of an Argon2
// string ("$argon2id$v=19$m=19456,t=2,p=1$salt$hash"), or nothing.
std::optional<unsigned long long> HashParameter(std::string_view hash, std::string_view name) {
  std::size_t at = 0;
  for (;;) {
    at = hash.find(name, at);
    if (at == std::string_view::npos) return std::nullopt;
    // Only at the start of a field: after "$" or ",".
    if (at > 0 && (hash[at - 1] == '$' || hash[at - 1] == ',')) break;
    ++at;
  }
  const char* first = hash.data() + at + name.size();
  const char* last = hash.data() + hash.size();
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end == first) return std::nullopt;
  return value;
}

}  // namespace

bool IsPasswordHash(std::string_view stored) { return stored.starts_with(kHashPrefix); }

PasswordStorage::PasswordStorage(const Settings& settings) : settings_(settings) {
  const std::string form = settings.GetOr("password_storage", "");
  if (form.empty() || form == "cipher") {
    form_ = PasswordForm::kCipher;
  } else if (form == "argon2id") {
    form_ = PasswordForm::kArgon2id;
  } else {
    throw SettingError(settings, "password_storage", "is neither cipher nor argon2id");
  }
}

PasswordCipher& PasswordStorage::Cipher() {
  if (!cipher_) cipher_.emplace(settings_.Get("password_key"));
  return *cipher_;
}

void PasswordStorage::UseSodium() {
  if (sodium_ready_) return;
  // 0: initialised now, 1: already; -1 only when the library cannot work.
  if (sodium_init() < 0) throw AppError("libsodium kann nicht initialisiert werden.");
  sodium_ready_ = true;
}

std::string PasswordStorage::Store(std::string_view password) {
  if (form_ == PasswordForm::kCipher) return Cipher().Encrypt(password);
  UseSodium();
  char hash[crypto_pwhash_argon2id_STRBYTES];
  // Fails only when the memory for the hash cannot be had.
  if (crypto_pwhash_argon2id_str(hash, password.data(), password.size(), kArgon2Passes,
                                 kArgon2MemoryBytes) != 0) {
    throw AppError("Zu wenig Speicher, um das Passwort zu sichern.");
  }
  return hash;
}

PasswordCheck PasswordStorage::Matches(std::string_view stored, std::string_view typed) {
  // No account has an empty password (registration and every password form
  // refuse one), but an empty or unreadable stored form deciphers to the
  // empty text: without this an empty password would open such a row.
  if (typed.empty()) return {};
  if (!IsPasswordHash(stored)) {
    const bool match = Cipher().Decrypt(stored) == typed;
    return {match, match && form_ == PasswordForm::kArgon2id};
  }
  UseSodium();
  const std::string hash(stored);  // the library wants it NUL-terminated
  const bool match = crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
  return {match, match && form_ == PasswordForm::kArgon2id && WeakerThanConfigured(hash)};
}

// A hash is made again when it is not Argon2id or either of its costs is
// below the configured one. crypto_pwhash_str_needs_rehash alone would also
// bring a stronger hash down to the configured parameters.
bool PasswordStorage::WeakerThanConfigured(const std::string& hash) const {
  const int differs =
      crypto_pwhash_argon2id_str_needs_rehash(hash.c_str(), kArgon2Passes, kArgon2MemoryBytes);
  if (differs == 0) return false;
  if (differs < 0) return true;  // Argon2i, or not a hash libsodium can read
  const auto memory_kib = HashParameter(hash, "m=");
  const auto passes = HashParameter(hash, "t=");
  return !memory_kib || !passes || *memory_kib < kArgon2MemoryBytes / 1024 ||
         *passes < kArgon2Passes;
}

}  // namespace stempeluhr
