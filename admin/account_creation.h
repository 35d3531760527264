// `add`: the operator opens an account for a person, for example while
// registration is closed. The account is activated at once and holds a
// password nobody knows; the person sets his own through the reset link
// that is mailed to him.
#pragma once

#include <optional>
#include <string>

#include "admin_context.h"

namespace stempeluhr::admin {

// Why `name` and `mail` (both trimmed by the caller) cannot make an account,
// or nullopt. The registration's domain policy does not apply: the operator
// may add any address. Pure.
std::optional<std::string> NewAccountRefusal(const std::string& name, const std::string& mail);

// Inserts the account (state 'G'), its 'pwreset' mail job and the record in
// `corrections`, in one transaction. Refused when the name is taken, also in
// another case ("anna" and "Anna" are one name to the database).
void AddUser(AdminContext& context, const std::string& name, const std::string& mail);

}  // namespace stempeluhr::admin
