// stempeluhr-admin upgrade-db: brings the database to the newest of the
// upgrade steps (upgrade_steps.h), one step after the other, each recorded
// in `schema_version` as soon as it is done. MariaDB commits each schema
// change at once and a Galera cluster replicates each on its own, so no step
// runs in a transaction: every statement of a step may run again without
// harm (IF NOT EXISTS ...), and a run that stopped half-way is finished by
// the next. Runs with a login that may change the schema, never the web
// program's or the operator's.
#pragma once

#include <span>
#include <string>

#include "admin_context.h"
#include "upgrade_steps.h"

namespace stempeluhr::admin {

// Prints what it does on context.out. Throws Refusal, changing nothing, for
// a database newer than the last step; a failing statement throws its
// DatabaseError (the steps before it stay done and recorded).
void UpgradeSchema(AdminContext& context, const std::string& database_name,
                   std::span<const UpgradeStep> steps);

}  // namespace stempeluhr::admin
