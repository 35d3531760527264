#include "security/password_cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "security/password_block.h"
#include "shell/app_error.h"
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using namespace std::string_literals;

const std::string kZeroKey(8, '\0');
const std::string kKey30 = "\x30\0\0\0\0\0\0\0"s;
// The installation's stored values were made under a 10-character key.
constexpr char kKey[] = "Geheim1234";

using testing::AppErrorMessage;

// Published Blowfish vectors, written in the stored byte order: each 4-byte
// half reversed against the published form.
TEST(PasswordBlockCipherTest, PublishedVectorsInStoredByteOrder) {
  static const struct {
    const char* what;
    std::string key;
    const char* plain;   // hex, stored order
    const char* cipher;  // hex, stored order
  } kCases[] = {
      // Published: key 0000000000000000, plain 0000000000000000, cipher 4EF997456198DD78.
      {"zero key", kZeroKey, "0000000000000000", "4597F94E78DD9861"},
      // Published: key 3000000000000000, plain 1000000000000001, cipher 7D856F9A613063F2.
      {"key 30", kKey30, "0000001001000000", "9A6F857DF2633061"},
      // Variable key length vectors: plain FEDCBA9876543210 under the first
      // 1 and 10 bytes of F0E1D2C3B4A5968778695A4B3C2D1E0F...
      {"1-byte key", "\xF0", "98BADCFE10325476", "7C59ADF95E00DB49"},
      {"10-byte key", "\xF0\xE1\xD2\xC3\xB4\xA5\x96\x87\x78\x69", "98BADCFE10325476",
       "0BA72B12E04AB63A"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const PasswordBlockCipher cipher(c.key);
    std::string block = HexToStr(c.plain);
    ASSERT_EQ(block.size(), kPasswordBlockSize);
    cipher.EncryptBlock(reinterpret_cast<std::uint8_t*>(block.data()));
    EXPECT_EQ(StrToHex(block), c.cipher);
    cipher.DecryptBlock(reinterpret_cast<std::uint8_t*>(block.data()));
    EXPECT_EQ(StrToHex(block), c.plain);
  }
}

// Passwords whose second frame block is a published plain block: block
// after block without chaining, so the second half of the stored value is
// the published cipher block.
TEST(PasswordCipherTest, StoredValueOfAKnownSecondBlock) {
  // "abcd" + one zero byte: the second block is the zero fill after it.
  const std::string five = "abcd\0"s;
  const std::string stored_five = Encrypt(five, kZeroKey);
  ASSERT_EQ(stored_five.size(), 32u);
  EXPECT_EQ(stored_five.substr(16), "4597F94E78DD9861");
  EXPECT_EQ(Decrypt(stored_five, kZeroKey), five);

  const std::string twelve = "abcd\x00\x00\x00\x10\x01\x00\x00\x00"s;
  const std::string stored_twelve = Encrypt(twelve, kKey30);
  ASSERT_EQ(stored_twelve.size(), 32u);
  EXPECT_EQ(stored_twelve.substr(16), "9A6F857DF2633061");
  EXPECT_EQ(Decrypt(stored_twelve, kKey30), twelve);
}

TEST(PasswordCipherTest, DecryptOfPublishedBlocksReadsTheirLengthPrefix) {
  // Deciphers to eight zero bytes: length 0, the empty password.
  EXPECT_EQ(Decrypt("4597F94E78DD9861", kZeroKey), "");
  // Deciphers to 00 00 00 10 ...: a length of 2^28 with 4 bytes behind it.
  EXPECT_EQ(AppErrorMessage([] { Decrypt("9A6F857DF2633061", kKey30); }), "Stream read error");
}

TEST(PasswordCipherTest, StoredLengthFollowsThePasswordLength) {
  static const struct {
    std::size_t length;
    std::size_t hex_length;
  } kCases[] = {{1, 16}, {4, 16}, {5, 32}, {12, 32}, {13, 48}, {20, 48}, {21, 64}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    std::string password;
    for (std::size_t i = 0; i < c.length; ++i) password += static_cast<char>('a' + i);
    const std::string stored = Encrypt(password, kKey);
    EXPECT_EQ(stored.size(), c.hex_length);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(Decrypt(stored, kKey), password);
  }
}

TEST(PasswordCipherTest, PasswordBytesComeBackUnchanged) {
  static const std::string kPasswords[] = {
      "Grüße\xFF"s, "with\0zero"s, "trailing zeros\0\0\0"s, " blanks kept \t", std::string(1, '\0'),
      std::string(300, 'x')};
  for (const auto& password : kPasswords) {
    SCOPED_TRACE(StrToHex(password));
    EXPECT_EQ(Decrypt(Encrypt(password, kKey), kKey), password);
  }
}

TEST(PasswordCipherTest, DecryptIsLenientAboutTheHexText) {
  const std::string stored = Encrypt("secret", kKey);
  std::string lower = stored;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_NE(lower, stored);
  EXPECT_EQ(Decrypt(lower, kKey), "secret");
  // A character left over at the end of an odd-length text is ignored.
  EXPECT_EQ(Decrypt(stored + "7", kKey), "secret");
  EXPECT_EQ(Decrypt(stored + "Z", kKey), "secret");
  // A last block of 1 to 7 bytes is completed with zeros; the password in
  // front of it still reads.
  const std::string short_one = Encrypt("abc", kKey);
  EXPECT_EQ(Decrypt(short_one + "12", kKey), "abc");
}

TEST(PasswordCipherTest, OnlyTheFirst56KeyBytesCount) {
  // Distinct bytes: a key of one repeated byte schedules alike at any length.
  std::string key56;
  for (int i = 0; i < 56; ++i) key56 += static_cast<char>('0' + i);
  const std::string key55 = key56.substr(0, 55);
  EXPECT_EQ(Encrypt("secret", key56 + "more"), Encrypt("secret", key56));
  EXPECT_EQ(Decrypt(Encrypt("secret", key56), key56 + "x"), "secret");
  EXPECT_NE(Encrypt("secret", key55), Encrypt("secret", key56));
  EXPECT_NE(Encrypt("secret", kKey), Encrypt("secret", "Geheim1235"));
}

TEST(PasswordCipherTest, EmptyTextNeedsNoKey) {
  EXPECT_EQ(Encrypt("", ""), "");
  EXPECT_EQ(Decrypt("", ""), "");
}

TEST(PasswordCipherTest, Failures) {
  static const struct {
    const char* what;
    std::function<void()> run;
    const char* message;
  } kCases[] = {
      {"encrypt, empty key", [] { Encrypt("x", ""); }, "Empty passphrase is not allowed in constructor"},
      {"decrypt, empty key", [] { Decrypt("00", ""); }, "Empty passphrase is not allowed in constructor"},
      {"decrypt, one char", [] { Decrypt("A", kKey); }, "Stream read error"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AppErrorMessage(c.run), c.message);
  }
}

TEST(HexTest, Table) {
  EXPECT_EQ(StrToHex("\x00\x7F\x80\xFF"s), "007F80FF");
  EXPECT_EQ(StrToHex(""), "");
  static const struct {
    const char* hex;
    std::string bytes;
  } kCases[] = {
      {"", ""},
      {"0aFf", "\x0A\xFF"s},
      {"0a1", "\x0A"s},
      {"0aZZ11", "\x0A\x00\x00"s},  // decoding stops at the bad character
      {"0Z11", "\x00\x00"s},        // also when it is the second of a pair
      {"G0", "\x00"s},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(HexToStr(c.hex), c.bytes);
  }
}

}  // namespace
}  // namespace stempeluhr
