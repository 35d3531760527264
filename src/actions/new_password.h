// A password its owner sets (the password form, the reset link): typed
// twice, at least 8 characters, stored in the configured form, and every
// visit of the account ends with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "actions/request_context.h"
#include "actions/visit.h"

namespace stempeluhr {

inline constexpr std::size_t kMinPasswordCharacters = 8;

// The new password as stored (blanks at either end dropped, as the login
// drops them from what is typed).
std::string NewPasswordValue(const RequestContext& context);

// The refusal of the form's "Passwrd" and "Passwrd2": not well-formed, too
// long, different, or shorter than kMinPasswordCharacters; nothing when the
// password may be set.
std::optional<std::string> NewPasswordRefusal(const RequestContext& context);

// Stores the form's new password for the visit's user in the configured
// form, in one transaction with the user row locked, only while `visit` is
// still valid (a logout or another change meanwhile spends it); this spends
// the account's identifiers, reset links and a waiting mail change. Nothing
// is stored when the identifier was spent meanwhile or the account is
// deactivated.
enum class NewPasswordStored { kStored, kSpent, kDeactivated };
NewPasswordStored StoreNewPasswordOfVisit(const RequestContext& context, const Visit& visit);

}  // namespace stempeluhr
