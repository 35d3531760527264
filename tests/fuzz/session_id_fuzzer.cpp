// The session identifier and its signature: a text is accepted exactly when
// it is what the program signs for its first 38 characters; a signed
// identifier with any one byte changed is refused; decoding any text gives a
// state and user or the integer error, never a crash.
// Input: one byte giving the key length, the key, then the candidate text.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "security/session_id.h"
#include "security/session_signature.h"
#include "shell/app_error.h"

using stempeluhr::fuzz::Check;

namespace {

// What the program would sign for the first 38 characters of `text`, when
// they can be read as identifier, issue time, purpose and binding at all.
std::optional<std::string> SignedForm(const std::string& text, const std::string& key) {
  using namespace stempeluhr;
  constexpr std::size_t kStampEnd = kSessionDigits + kStampDigits;
  constexpr std::size_t kPurposeAt = kSessionDigits + kIssueTimeDigits;
  if (text.size() < kStampEnd) return std::nullopt;
  IdentifierStamp stamp;
  for (std::size_t i = kSessionDigits; i < kStampEnd; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  for (std::size_t i = kSessionDigits; i < kPurposeAt; ++i) {
    stamp.issued_at = stamp.issued_at * 10 + (text[i] - '0');
  }
  stamp.purpose = static_cast<IdentifierPurpose>(text[kPurposeAt]);
  for (std::size_t i = kPurposeAt + kPurposeDigits; i < kStampEnd; ++i) {
    stamp.binding = stamp.binding * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  try {
    return SignSessionID(text.substr(0, kSessionDigits), stamp, key);
  } catch (const AppError&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stempeluhr;
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t key_length = std::min<std::size_t>(data[0] % 32 + 1, size - 1);
  const std::string key = input.substr(1, key_length);
  const std::string candidate = input.substr(1 + key_length);
  if (key.empty()) return 0;

  const auto stamp = CheckSessionSignature(candidate, key);
  const auto expected = SignedForm(candidate, key);
  Check(stamp.has_value() == (expected && *expected == candidate),
        "accepted exactly when equal to the signed form");

  if (stamp) {
    Check(SignSessionID(candidate.substr(0, kSessionDigits), *stamp, key) == candidate,
          "the stamp is the one signed");
    constexpr std::time_t kNow = 1797478200;  // 2026-12-17 03:30 UTC
    AgeMinutes(*stamp, kNow);
    IssuedAheadOf(*stamp, kNow);
  }

  // The candidate's first 38 characters, signed, then each byte changed once.
  if (expected) {
    Check(CheckSessionSignature(*expected, key).has_value(), "the signed form is accepted");
    std::string changed = *expected;
    for (std::size_t i = 0; i < changed.size(); ++i) {
      const char original = changed[i];
      changed[i] = static_cast<char>(original ^ (data[i % size] | 1));
      Check(!CheckSessionSignature(changed, key), "one changed byte is refused");
      changed[i] = original;
    }
  }

  const Clock clock = [] {
    std::tm tm{};
    tm.tm_mday = 17;
    tm.tm_hour = 3;
    tm.tm_min = 30;
    return tm;
  };
  try {
    DecodeSessionID(candidate, clock);
  } catch (const AppError& error) {
    // The message quotes the text: a zero byte in it ends what() early.
    if (candidate.find('\0') == std::string::npos) {
      Check(std::string(error.what()).ends_with("is an invalid integer"), "only the integer error");
    }
  }
  return 0;
}
