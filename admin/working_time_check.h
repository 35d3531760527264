// `check`: the working-time rules over one calendar month, for every person
// or one: each finding on a line of its own with the person's name, the day
// and the German mark the person sees on "Meine Stunden" and in the mailed
// list (the same function judges them all). Meant for a cron job that mails
// its output to the office: it reports through its exit status whether
// there was anything to report.
#pragma once

#include <cstddef>
#include <string>

#include "admin_context.h"

namespace stempeluhr::admin {

// Lists the findings of the month `year`-`month` of account `name`, or of
// every account when `name` is empty, and returns how many there were.
// Refusal when there is no account `name`. With working_time_rules = off it
// says so and finds nothing.
std::size_t ListWorkingTimeFindings(AdminContext& context, const std::string& name, int year,
                                    int month);

}  // namespace stempeluhr::admin
