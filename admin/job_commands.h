// The operator's commands on the mail queue (`jobs`): a mail that failed, or
// one that was sent but never arrived, is queued again without plain SQL, so
// the operator's login needs only the columns the mail process keeps, never
// the right to insert or change a job's kind, account or period.
#pragma once

#include <cstdint>

#include "admin_context.h"

namespace stempeluhr::admin {

// Makes job `id` pending again (not sent, not failed, no attempts, due at
// once), so that the mail process sends it at its next pass with fresh links,
// and records the change. Refuses a job that does not exist or is still
// pending (a mailer may be sending it this moment).
void ResendJob(AdminContext& context, std::int64_t id);

}  // namespace stempeluhr::admin
