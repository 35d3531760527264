/*
 * Reads the registration settings into a RegistrationPolicy and checks mail addresses against its
 * domain list.
 */
#include "actions/registration_policy.h"

#include "shell/ascii.h"

namespace stempeluhr {

RegistrationPolicy ReadRegistrationPolicy(const Settings& settings) {
  RegistrationPolicy policy;
  // Only "closed" turns registration off; "open", empty or missing keep the default, and anything
  // else throws.
  const std::string mode = settings.GetOr("registration", "");
  if (mode == "closed") {
    policy.open = false;
  } else if (!mode.empty() && mode != "open") {
    throw SettingError(settings, "registration", "is neither open nor closed");
  }
  const std::string domains = settings.GetOr("registration_domains", "");
  // Entries are stored lower-cased, as the policy's field requires.
  for (const std::string_view domain : CommaList(domains)) {
    policy.domains.push_back(AsciiLowered(domain));
  }
  return policy;
}

bool MailDomainAllowed(const RegistrationPolicy& policy, std::string_view mail) {
  if (policy.domains.empty()) return true;
  // The last "@" counts: for "x@y@z" the domain is "z".
  const std::size_t at = mail.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view domain = mail.substr(at + 1);
  for (const std::string& allowed : policy.domains) {
    if (EqualsIgnoringAsciiCase(domain, allowed)) return true;
  }
  return false;
}

}  // namespace stempeluhr
