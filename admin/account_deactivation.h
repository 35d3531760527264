// `deactivate` and `reactivate`: an account of someone who left is closed,
// not deleted. It keeps its periods (hours lists, exports) but cannot log
// in, book or use any identifier it still holds, until it is reactivated.
#pragma once

#include <optional>
#include <string>

#include "admin_context.h"
#include "store/date_time.h"

namespace stempeluhr::admin {

// Sets DeactivatedAt = now() and spends every identifier of the account (its
// session counter goes up). A clocked-in account needs `close_at`: its open
// period is closed then first, as `close` closes it; given for an account
// that is not clocked in, it closes an open period all the same and is
// refused when there is none. One transaction, recorded in `corrections`.
void DeactivateUser(AdminContext& context, const std::string& name,
                    const std::optional<DateTime>& close_at);

// Clears DeactivatedAt; refused for an account that is not deactivated.
void ReactivateUser(AdminContext& context, const std::string& name);

}  // namespace stempeluhr::admin
