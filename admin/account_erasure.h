// `erase NAME [--keep-times]`: what data protection asks once the time a
// firm must keep its records has passed. Removes the person's name, mail
// address, password and the client addresses of his periods and mail jobs;
// keeps the periods' times under a neutral name ("Gelöscht 17") only with
// --keep-times, else deletes them with the account. Only a deactivated
// account is erased, after its name is typed again. Personal values in the
// operator's record of changes are blanked, and the erasure is recorded.
#pragma once

#include <string>

#include "account_commands.h"
#include "admin_context.h"

namespace stempeluhr::admin {

// `confirm` reads the name typed again; nullopt: no input.
void EraseAccount(AdminContext& context, const std::string& name, bool keep_times,
                  const SecretReader& confirm);

// The name an erased account keeps with its times.
std::string ErasedName(std::int64_t user);

}  // namespace stempeluhr::admin
