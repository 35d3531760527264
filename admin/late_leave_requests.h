// The office's decisions on a forgotten "Gehen" that a person entered
// afterwards (table `period_requests`; the period was closed at the stated
// time when it was entered): `requests` lists the pending ones, `approve`
// confirms one, `reject` sets the period's end to the time the office
// gives. Each decision is recorded in `corrections`; a changed period is
// also in the trail the database writes.
#pragma once

#include <cstdint>
#include <string>

#include "admin_context.h"
#include "store/date_time.h"

namespace stempeluhr::admin {

void ListRequests(AdminContext& context);
void ApproveRequest(AdminContext& context, std::int64_t request);
void RejectRequest(AdminContext& context, std::int64_t request, const DateTime& out,
                   const std::string& reason);

}  // namespace stempeluhr::admin
