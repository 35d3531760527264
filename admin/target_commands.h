// `set-target`: a person's weekly target hours from a day on, kept with the
// history of earlier targets (table `targets`), so that a change leaves the
// months before it as they were. Soll, Ist and the balance that follow from
// it are src/hours/target_hours.h's; "Meine Stunden", the month sheet and
// the export show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "admin_context.h"
#include "store/date_time.h"

namespace stempeluhr::admin {

// The most a week's target may be: above, a typing error is likelier.
inline constexpr std::int64_t kMaxWeeklyMinutes = 80 * 60;

// Weekly hours as an operator types them: "40", "38,5", "38.5", "7,25"
// (at most two decimals; a number of whole minutes, from 0 to 80 hours).
// nullopt for anything else.
std::optional<std::int64_t> ParseWeeklyHours(std::string_view text);

// From `from` (a day; none: today) on, NAME's target is `weekly_minutes` a
// week. A target of the same day is replaced; the change is recorded in
// `corrections`. Prints the change and the person's history. Refusal for an
// unknown name.
void SetTarget(AdminContext& context, const std::string& name, std::int64_t weekly_minutes,
               const std::optional<DateTime>& from);

}  // namespace stempeluhr::admin
