// The commands on accounts: `users` lists them, `activate` activates one
// whose activation mail was lost, `set-password` stores a new password, and
// `rekey` moves every stored password to a new password_key.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "admin_context.h"

namespace stempeluhr::admin {

// Asks for a secret (password or key); nullopt when none was given.
using SecretReader = std::function<std::optional<std::string>()>;

void ListUsers(AdminContext& context);

// 'Z' (created, not activated) becomes 'G' with RegisterTime = now();
// any other state is refused.
void ActivateUser(AdminContext& context, const std::string& name);

// Stores the password `ask` returns (trimmed, as registration and login trim
// it) in the form password_storage names: the cipher under the current
// password_key, or an Argon2id hash. Like a change by the owner it ends the
// account's visits and spends its reset links.
void SetPassword(AdminContext& context, const std::string& name, const SecretReader& ask);

// Decrypts every stored password in the cipher form with the current
// password_key and stores it encrypted with the key `ask` returns, in one
// transaction; hashed passwords are left alone and counted. Refuses (and
// changes nothing) when one of them cannot be read.
void Rekey(AdminContext& context, const SecretReader& ask);

// Why a password cannot be stored, or nullopt. Pure.
std::optional<std::string> PasswordRefusal(const std::string& trimmed_password);
// Why a text cannot be a new password_key, or nullopt. Pure.
std::optional<std::string> KeyRefusal(const std::string& trimmed_key,
                                      const std::string& current_key);

}  // namespace stempeluhr::admin
