// The clock at the door, set up by the office: `terminal add NAME` registers
// a shared device and prints its address once (a random secret of 256 bits,
// of which only the digest is kept), `terminal list`, `terminal remove
// NAME`; `badge NAME NUMBER` gives a person his badge (replacing one he had),
// `pin NAME` a random PIN of 6 digits, printed once; both kept only as an
// HMAC under the setting terminal_key, and `--remove` takes either away.
#pragma once

#include <string>

#include "admin_context.h"
#include "security/terminal_credential.h"

namespace stempeluhr::admin {

void AddTerminal(AdminContext& context, const std::string& name);
void ListTerminals(AdminContext& context);
void RemoveTerminal(AdminContext& context, const std::string& name);

// `number` empty: remove the person's badge.
void SetBadge(AdminContext& context, const std::string& name, const std::string& number);
void SetPin(AdminContext& context, const std::string& name);
void RemovePin(AdminContext& context, const std::string& name);

}  // namespace stempeluhr::admin
