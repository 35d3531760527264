// Limits of the texts that users and clients send, taken from the columns
// that store them (sql/schema.sql), and the refusal of a text that breaks
// them. The actions check every such text before their first statement, so
// invalid bytes or over-long values never reach the database (whose error
// would end the request with a message naming tables and columns).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace stempeluhr {

struct InputLimit {
  const char* label;  // how the refusal names the value
  std::size_t max;    // the most characters, or bytes when `bytes` is set
  bool bytes = false;
};

// `user`.`Name` VARCHAR(100).
inline constexpr InputLimit kNameLimit{"Benutzername", 100};
// `user`.`MailAdress` VARCHAR(255).
inline constexpr InputLimit kMailLimit{"Mail Adresse", 255};
// `user`.`pwd` VARCHAR(255) holds the hex digits of the enciphered frame (a
// 4-byte length, then the password, in whole 8-byte blocks): 15 blocks (240
// digits) fit, so 120 - 4 bytes of password. Bytes, not characters.
inline constexpr InputLimit kPasswordLimit{"Passwort", (255 / 2) / 8 * 8 - 4, true};
// `jobs`.`Action` VARCHAR(40) holds "zeitmail" followed by the period.
inline constexpr InputLimit kPeriodLimit{"Zeitraum", 40 - 8};
// The client address columns are VARCHAR(255); ClientAddress() cuts to 255 bytes,
// so only invalid bytes can make an address unusable.
inline constexpr InputLimit kAddressLimit{"Client-Adresse", 255};

struct CheckedInput {
  std::string_view value;
  const InputLimit& limit;
};

// The refusal message of the first value that is not well-formed UTF-8 or
// longer than its limit, in the order given; nothing when all pass. The
// message names the value by its label, never shows it.
std::optional<std::string> InputRefusal(std::initializer_list<CheckedInput> inputs);

}  // namespace stempeluhr
