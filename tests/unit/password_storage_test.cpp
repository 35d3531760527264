/*
 * Checks how PasswordStorage picks its stored form from the password_storage setting, what Store
 * writes in each form, and how Matches judges each kind of stored row. Matches returns a
 * PasswordCheck. When its needs_restore flag is set, the caller stores the typed password again
 * with Store. The reference hashes are made directly with libsodium at chosen costs, so rows that
 * are weaker, stronger or of another Argon2 variant can be compared with the configured one. The
 * two shared Settings objects differ only in the storage line.
 */
#include "security/password_storage.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "security/password_cipher.h"
#include "shell/settings.h"
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::AppErrorMessage;

constexpr char kKey[] = "storage-test-key";
constexpr char kPassword[] = "Kaffee 2026";

// Parses the text as if it were read from test.conf, the file name that the expected error
// messages quote.
Settings SettingsWith(const std::string& lines) { return Settings::Parse(lines, "test.conf"); }

// Built once at namespace scope, because the case table in MatchesAndRestores holds references to
// these Settings.
const Settings kCipherSettings = SettingsWith(std::string("password_key = ") + kKey + "\n");
const Settings kArgon2Settings =
    SettingsWith(std::string("password_key = ") + kKey + "\npassword_storage = argon2id\n");

// Hashes as another configuration (or another program using libsodium)
// would have written them.
std::string Argon2id(unsigned long long passes, std::size_t memory_bytes) {
  // sodium_init returns a negative value only on failure, so calling it before each hash is
  // harmless once it has succeeded.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  char hash[crypto_pwhash_argon2id_STRBYTES];
  if (crypto_pwhash_argon2id_str(hash, kPassword, sizeof kPassword - 1, passes, memory_bytes) !=
      0) {
    throw std::runtime_error("crypto_pwhash_argon2id_str");
  }
  return hash;
}
std::string Argon2i() {
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  char hash[crypto_pwhash_argon2i_STRBYTES];
  // Uses the argon2i variant with 3 passes and 19 << 20 bytes; under argon2id such a row is
  // expected to match and still need restoring.
  if (crypto_pwhash_argon2i_str(hash, kPassword, sizeof kPassword - 1, 3, 19 << 20) != 0) {
    throw std::runtime_error("crypto_pwhash_argon2i_str");
  }
  return hash;
}

// A missing or empty value selects the cipher form. The names are compared exactly, so a
// capitalised or shortened name makes the constructor throw instead of falling back.
TEST(PasswordStorageTest, FormFromTheSetting) {
  static const struct {
    const char* lines;
    PasswordForm form;
  } kForms[] = {
      {"", PasswordForm::kCipher},
      {"password_storage =\n", PasswordForm::kCipher},
      {"password_storage = cipher\n", PasswordForm::kCipher},
      {"password_storage = argon2id\n", PasswordForm::kArgon2id},
  };
  for (const auto& c : kForms) {
    SCOPED_TRACE(c.lines);
    const Settings settings = SettingsWith(c.lines);
    EXPECT_EQ(PasswordStorage(settings).form(), c.form);
  }
  for (const char* value : {"Argon2id", "argon2", "bcrypt"}) {
    SCOPED_TRACE(value);
    const Settings settings = SettingsWith(std::string("password_storage = ") + value + "\n");
    EXPECT_EQ(AppErrorMessage([&] { PasswordStorage storage(settings); }),
              "Setting \"password_storage\" in \"test.conf\" is neither cipher nor argon2id");
  }
}

TEST(PasswordStorageTest, StoredForms) {
  PasswordStorage cipher(kCipherSettings);
  EXPECT_EQ(Decrypt(cipher.Store(kPassword), kKey), kPassword);

  PasswordStorage argon2(kArgon2Settings);
  // A password of 116 bytes, whose hash must still fit the 255-character column.
  const std::string longest(116, 'p');
  const std::string hash = argon2.Store(longest);
  // rfind at position 0 looks only at the start, so this is a prefix test on the variant and the
  // costs written into the hash.
  EXPECT_EQ(hash.rfind("$argon2id$v=19$m=19456,t=2,p=1$", 0), 0u) << hash;
  EXPECT_LE(hash.size(), 255u);            // `user`.`pwd` VARCHAR(255)
  EXPECT_NE(argon2.Store(longest), hash);  // a fresh salt each time
  EXPECT_TRUE(argon2.Matches(hash, longest).match);
}

// Every kind of stored row under both settings: whether it matches, and
// whether the login has to store it again; a row stored again must then be
// left as it is at the next login.
TEST(PasswordStorageTest, MatchesAndRestores) {
  const std::string cipher_row = Encrypt(kPassword, kKey);
  const std::string configured = Argon2id(kArgon2Passes, kArgon2MemoryBytes);
  // less_memory and fewer_passes each fall short of the configured cost on one parameter.
  // more_memory_fewer_passes exceeds on memory but falls short on passes and is still restored,
  // while stronger exceeds on both and is kept.
  const std::string less_memory = Argon2id(kArgon2Passes, 8 << 20);
  const std::string fewer_passes = Argon2id(1, kArgon2MemoryBytes);
  const std::string stronger = Argon2id(3, 32 << 20);
  const std::string more_memory_fewer_passes = Argon2id(1, 32 << 20);
  const std::string argon2i = Argon2i();
  // Not static: the rows refer to the hashes made above.
  const struct {
    const char* what;
    const std::string& stored;
    const Settings& settings;
    const char* typed;
    // needs_restore is set only together with match: a wrong password never rewrites the row, and
    // under the cipher setting a hash is accepted as it is.
    bool match, needs_restore;
  } kCases[] = {
      {"cipher row, cipher", cipher_row, kCipherSettings, kPassword, true, false},
      {"cipher row, argon2id", cipher_row, kArgon2Settings, kPassword, true, true},
      {"cipher row, wrong", cipher_row, kArgon2Settings, "Kaffee 2027", false, false},
      {"configured hash", configured, kArgon2Settings, kPassword, true, false},
      {"configured hash, wrong", configured, kArgon2Settings, "kaffee 2026", false, false},
      {"hash read under cipher", configured, kCipherSettings, kPassword, true, false},
      {"less memory", less_memory, kArgon2Settings, kPassword, true, true},
      {"less memory, wrong", less_memory, kArgon2Settings, "Kaffee", false, false},
      {"less memory under cipher", less_memory, kCipherSettings, kPassword, true, false},
      {"fewer passes", fewer_passes, kArgon2Settings, kPassword, true, true},
      {"more memory, fewer passes", more_memory_fewer_passes, kArgon2Settings, kPassword, true,
       true},
      {"stronger on both", stronger, kArgon2Settings, kPassword, true, false},
      {"argon2i", argon2i, kArgon2Settings, kPassword, true, true},
  };
  // A row flagged for restoring is stored again under the same settings and checked once more, so
  // a restored row never asks to be restored a second time.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    PasswordStorage storage(c.settings);
    const PasswordCheck check = storage.Matches(c.stored, c.typed);
    EXPECT_EQ(check.match, c.match);
    EXPECT_EQ(check.needs_restore, c.needs_restore);
    if (check.needs_restore) {
      const std::string again = storage.Store(c.typed);
      const PasswordCheck next = storage.Matches(again, c.typed);
      EXPECT_TRUE(next.match);
      EXPECT_FALSE(next.needs_restore);
    }
  }
}

// Malformed Argon2 strings give no match and no restore instead of an error. A row without a hash
// prefix is deciphered, and a failure there surfaces as an AppError.
TEST(PasswordStorageTest, DamagedRowsAndMissingKey) {
  PasswordStorage argon2(kArgon2Settings);
  for (const char* damaged :
       {"$argon2id$", "$argon2id$v=19$m=19456,t=2,p=1$AAAA$AAAA", "$argon2"}) {
    SCOPED_TRACE(damaged);
    const PasswordCheck check = argon2.Matches(damaged, "");
    EXPECT_FALSE(check.match);
    EXPECT_FALSE(check.needs_restore);
  }
  EXPECT_EQ(AppErrorMessage([&] { argon2.Matches("00", kPassword); }), "Stream read error");
  // An empty stored form deciphers to the empty text: an empty password
  // still opens nothing, in either form.
  for (const std::string& stored : {std::string(), Encrypt("", kKey), argon2.Store("x")}) {
    SCOPED_TRACE(stored);
    EXPECT_FALSE(argon2.Matches(stored, "").match);
  }

  // Hashes need no password_key; only the cipher form asks for it.
  const Settings keyless = SettingsWith("password_storage = argon2id\n");
  PasswordStorage storage(keyless);
  EXPECT_TRUE(storage.Matches(storage.Store(kPassword), kPassword).match);
  EXPECT_EQ(AppErrorMessage([&] { storage.Matches(Encrypt(kPassword, kKey), kPassword); }),
            "Setting \"password_key\" is missing in \"test.conf\"");
  const Settings cipher_keyless = SettingsWith("");
  // Under the cipher form the key is already needed when storing, so Store throws the same
  // message.
  EXPECT_EQ(AppErrorMessage([&] { PasswordStorage(cipher_keyless).Store(kPassword); }),
            "Setting \"password_key\" is missing in \"test.conf\"");
}

// Only strings with an Argon2 prefix, argon2id or argon2i, count as hashes; a hex cipher row, the
// empty string and a bcrypt-style string do not.
TEST(PasswordStorageTest, IsPasswordHash) {
  static const struct {
    const char* stored;
    bool hash;
  } kCases[] = {
      {"$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA", true},
      {"$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA", true},
      {"47A545B0B93B6715A4BAADE5BB2F2D79", false},
      {"", false},
      {"$2y$10$bcrypt", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(IsPasswordHash(c.stored), c.hash);
  }
}

}  // namespace
}  // namespace stempeluhr
