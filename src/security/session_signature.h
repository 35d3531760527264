// Signature of session identifiers and mailed links. A signed identifier is
// the 14 digits of CodeSessionID, then the exact issue time (Unix seconds,
// 10 digits), the purpose it was issued for (1 digit) and a binding to the
// account's state (13 digits), then the first 8 bytes of
// HMAC-SHA256(session_key, those 38 digits) as 16 lowercase hex digits: 54
// characters. The issue time gives the real age across months and years; the
// purpose keeps an identifier to the page it was issued for (one shown on
// the hours page cannot book); the binding lets the actions see that the
// account has changed since (see IdentifierBinding). No clock is read here.
#pragma once

#include <nettle/hmac.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace stempeluhr {

inline constexpr std::size_t kSessionDigits = 14;
inline constexpr std::size_t kIssueTimeDigits = 10;
inline constexpr std::size_t kPurposeDigits = 1;
inline constexpr std::size_t kBindingDigits = 13;
inline constexpr std::size_t kStampDigits = kIssueTimeDigits + kPurposeDigits + kBindingDigits;
inline constexpr std::size_t kSignatureHexDigits = 16;
inline constexpr std::size_t kSignedIdentifierSize =
    kSessionDigits + kStampDigits + kSignatureHexDigits;
// The largest binding the 13 digits hold.
inline constexpr std::uint64_t kMaxBinding = 9'999'999'999'999;

// What an identifier may be used for; its digit is signed with it.
enum class IdentifierPurpose : char {
  kClock = '1',             // one clock event ("settings")
  kView = '2',              // the pages of a visit: report, hours, password, clock page, logout
  kActivation = '3',        // the mailed activation link ("approve")
  kPasswordReset = '4',     // the mailed reset link ("reset")
  kMailConfirmation = '5',  // the mailed confirmation of a new address ("confirm")
  kTerminalStep = '6',      // the terminal's follow-up after a forgotten "Gehen" ("terminal")
};

// An identifier whose issue time lies ahead of the checking clock by more
// than this is refused: enough for two servers' clocks, not for a replay.
inline constexpr std::int64_t kClockSkewSeconds = 60;

// What the signature vouches for besides the 14 digits.
struct IdentifierStamp {
  std::int64_t issued_at = 0;  // Unix seconds, 0 to 9999999999
  IdentifierPurpose purpose = IdentifierPurpose::kClock;
  std::uint64_t binding = 0;  // 0 to kMaxBinding
  friend bool operator==(const IdentifierStamp&, const IdentifierStamp&) = default;
};

// The bindings of the mailed links that must outlive clock events, each the
// first 40 bits of a SHA-256 (the visit's pages and the activation link bind
// the account's session counter itself):
// a reset link, to the count of password changes and the stored form, so it
// is spent by any change of the password (the cipher stores one password
// always alike, hence the count);
std::uint64_t PasswordResetBinding(std::string_view password_changes,
                                   std::string_view stored_password);
// a confirmation link, to the address waiting for it;
std::uint64_t MailConfirmationBinding(std::string_view waiting_address);
// the terminal's follow-up step, to the terminal that showed it and the
// account's session counter (spent by the booking).
std::uint64_t TerminalStepBinding(std::int64_t terminal, std::uint64_t session_counter);

// Signs and checks under one session_key. Keying the HMAC costs as much as a
// signature: a process that serves many requests keeps one object per key.
// It holds key material and wipes it when it goes; its methods are const.
class SessionSigner {
 public:
  explicit SessionSigner(std::string_view session_key);
  ~SessionSigner();
  SessionSigner(const SessionSigner&) = delete;
  SessionSigner& operator=(const SessionSigner&) = delete;

  // The 54-character signed identifier. Throws AppError when `identifier` is
  // not 14 characters or the stamp does not fit its fields, and
  // "Setting \"session_key\" is empty" for an empty key.
  std::string Sign(std::string_view identifier, const IdentifierStamp& stamp) const;

  // The stamp of `signed_identifier` when it is exactly 14 characters, 24
  // digits with a known purpose and their correct signature (compared in
  // constant time); nothing otherwise. Throws only for an empty key.
  std::optional<IdentifierStamp> Check(std::string_view signed_identifier) const;

 private:
  // The signature of `signed_part` as 16 lowercase hex digits.
  std::string Signature(std::string_view signed_part) const;

  hmac_sha256_ctx keyed_;
  bool has_key_;
};

// One-off forms of the two above, for callers that sign with a key once.
// The 54-character signed identifier. Throws AppError when `identifier` is
// not 14 characters or the stamp does not fit its fields, and
// "Setting \"session_key\" is empty" for an empty key.
std::string SignSessionID(std::string_view identifier, const IdentifierStamp& stamp,
                          std::string_view session_key);

// The stamp of `signed_identifier` when it is exactly 14 characters, 24
// digits with a known purpose and their correct signature (compared in
// constant time); nothing otherwise. Throws only for an empty key.
std::optional<IdentifierStamp> CheckSessionSignature(std::string_view signed_identifier,
                                                     std::string_view session_key);

// Age in real elapsed minutes at `now`, counting a begun minute as a whole
// one: not older than N minutes means at most N * 60 seconds.
std::int32_t AgeMinutes(const IdentifierStamp& stamp, std::time_t now);

// True when the issue time lies more than kClockSkewSeconds after `now`.
bool IssuedAheadOf(const IdentifierStamp& stamp, std::time_t now);

}  // namespace stempeluhr
