// A forgotten "Gehen": someone still clocked in since before today (or for
// more than 12 hours) is not shown the plain "Gehen" button at login, which
// would book the whole night, but a page of its own (forgotten.html): "Jetzt
// gehen" books now as the clock does, and "Gehen nachtragen" (POST "leave")
// closes the period at the time the person gives, at once, marked as
// entered afterwards and waiting for the office's decision
// (`period_requests`; stempeluhr-admin requests/approve/reject).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "actions/request_context.h"
#include "store/connection.h"
#include "store/date_time.h"
#include "store/row.h"

namespace stempeluhr {

// True when a period begun at `since` was most likely left without "Gehen":
// it began on an earlier day than `now`, or more than 12 hours ago.
bool ClockOutLooksForgotten(const DateTime& since, std::time_t now);

// "Mi, 16.12. 18:00".
std::string WeekdayDateTime(const DateTime& value);

// The value of a datetime-local field, "2026-12-16T17:05" (a space for the
// "T" and seconds are taken as well); nullopt for anything else.
std::optional<DateTime> ParseLeaveTime(std::string_view text);

// Why `at` cannot end the period begun at `in`, in German, or nullopt: a
// wall-clock time the change to summer time skipped, a time before the
// start or in the future, a day other than the start's or today's.
std::optional<std::string> LeaveTimeRefusal(const DateTime& in, const DateTime& at,
                                            std::time_t now);

// Inside the caller's transaction, with account `user`'s row locked: closes
// its open periods at `at` (minutes as the clock computes them), records
// each as a request for the office's decision, and clocks the account out
// at `at`. Returns why `at` cannot be (in German) and changes nothing then.
std::optional<std::string> CloseForgottenPeriod(Connection& connection, std::int64_t user,
                                                const DateTime& at, const std::string& address,
                                                std::time_t now);

// forgotten.html for `user` (its row as read), `message` (HTML) above the
// two ways.
Answer ForgottenClockOutPage(const RequestContext& context, const std::string& name,
                             const Row& user, const std::string& clock_identifier,
                             const std::string& view_identifier, const std::string& message);

// POST "leave": fields ID (the clock identifier of the page) and Gehen.
Answer EnterLeaveTime(const RequestContext& context);

}  // namespace stempeluhr
