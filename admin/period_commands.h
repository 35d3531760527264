// The commands on working periods: `open` lists every open period, `close`
// ends a forgotten one at a time the operator gives.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "admin_context.h"
#include "store/connection.h"
#include "store/date_time.h"

namespace stempeluhr::admin {

void ListOpenPeriods(AdminContext& context);

// Closes the open period(s) of account `name` at `at` (local wall-clock time):
// outTime = at, mins = the real elapsed minutes, and a clocked-in account
// becomes clocked out with LastTime = at; all in one transaction with the
// rows locked, each change recorded in `corrections`.
void ClosePeriod(AdminContext& context, const std::string& name, const DateTime& at);

// What ClosePeriod() does once the account is found, inside the caller's
// transaction, for another command that ends a forgotten period first:
// `user` is the account's row as locked (iduser, Name, LastIn, LastTime),
// and the changes are recorded under `command`. Refuses, before any change,
// when there is no open period or `at` cannot close one.
void CloseOpenPeriods(AdminContext& context, const Row& user, const DateTime& at,
                      const std::string& command);

// Why `at` cannot close a period that began at `start`, or nullopt when it
// can: a wall-clock time the daylight-saving change skipped, a time before
// the start, a time after `now`. Pure but for the process's zone rules.
std::optional<std::string> CloseTimeRefusal(const DateTime& start, const DateTime& at,
                                            std::time_t now);

}  // namespace stempeluhr::admin
