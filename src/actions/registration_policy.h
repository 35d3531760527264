// Who may open an account through the registration form: the settings
// `registration` (open or closed: new accounts only by the operator) and
// `registration_domains` (the mail domains allowed; none listed, all). Read
// from the settings at each registration, so an edited file counts at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/settings.h"

namespace stempeluhr {

struct RegistrationPolicy {
  bool open = true;
  // Lower-cased; empty: every domain.
  std::vector<std::string> domains;
};

// `registration` missing or empty is open, as before the setting existed;
// another value than open or closed throws the settings error naming the
// key, so that a typo never opens what was meant to be closed.
RegistrationPolicy ReadRegistrationPolicy(const Settings& settings);

// True when the domain of `mail` (what follows its last "@") is one of the
// policy's, compared without regard to ASCII case and whole: a subdomain is
// another domain. Without a list every address passes; with one, an address
// without "@" does not.
bool MailDomainAllowed(const RegistrationPolicy& policy, std::string_view mail);

}  // namespace stempeluhr
