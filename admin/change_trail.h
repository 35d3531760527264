// The trail of corrections: table `change_history`, which only the
// database's triggers write (a closed period inserted, changed or deleted,
// an account deactivated or reactivated), whoever made the change. The tool
// adds a note to its own changes; `corrections` shows the trail.
#pragma once

#include <string>

#include "admin_context.h"

namespace stempeluhr::admin {

// Sets the note the triggers copy into each row they write for this
// session: "<command> by <operating-system user>".
void NoteForTrail(AdminContext& context, const std::string& command);

// `corrections [NAME] [--month YYYY-MM]`: the trail, oldest first; `name`
// empty: every account; `year` 0: every month (else the month of the
// periods' start, or of the change for an account's row).
void ListTrail(AdminContext& context, const std::string& name, int year, int month);

}  // namespace stempeluhr::admin
