/*
 * Finds the first text that breaks its column limit and words the German refusal for it.
 */
#include "security/input_limits.h"

#include "security/utf8.h"

namespace stempeluhr {

std::optional<std::string> InputRefusal(std::initializer_list<CheckedInput> inputs) {
  for (const CheckedInput& input : inputs) {
    const InputLimit& limit = input.limit;
    // Invalid bytes are reported before any length.
    if (!IsValidUtf8(input.value)) {
      return std::string("<BR>Eingabe abgelehnt:<BR>") + limit.label +
             " enthält ungültige Zeichen.<BR>Aktion abgebrochen !";
    }
    // Only kPasswordLimit counts bytes; the others count characters, so a name of 100 umlauts (200
    // bytes) still passes kNameLimit.
    const std::size_t length = limit.bytes ? input.value.size() : Utf8Characters(input.value);
    if (length > limit.max) {
      return std::string("<BR>Eingabe abgelehnt:<BR>") + limit.label +
             " ist zu lang<BR>(höchstens " + std::to_string(limit.max) +
             (limit.bytes ? " Bytes, Umlaute zählen doppelt)." : " Zeichen).") +
             "<BR>Aktion abgebrochen !";
    }
  }
  return std::nullopt;
}

}  // namespace stempeluhr
