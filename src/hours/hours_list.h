// The hours list of one user: the working periods grouped by the day they
// started, each with its real duration, a sum per day and a total, written as
// the plain text of the mail and as a CSV file for spreadsheet programs.
// Pure: the caller passes the stored periods and "now" (for a running period).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/connection.h"

namespace stempeluhr {

// One `zeiten` row as stored.
struct WorkPeriod {
  DateTime in;
  std::optional<DateTime> out;  // none while the period runs
  std::int64_t mins = 0;        // the minutes the clock-out stored
};

struct HoursLine {
  DateTime in;
  std::optional<DateTime> out;
  std::int64_t minutes = 0;                 // from inTime to outTime (or now)
  bool running = false;                     // no outTime yet: counted up to now
  bool out_before_in = false;               // damaged row: counted as 0
  std::optional<std::int64_t> stored_mins;  // set when `mins` disagrees
};

struct HoursDay {
  DateTime date;  // the day the periods started (time fields 0)
  std::vector<HoursLine> lines;
  std::int64_t minutes = 0;
};

struct HoursList {
  std::vector<HoursDay> days;
  std::int64_t total_minutes = 0;
  bool has_running = false;
  bool has_disagreement = false;
};

// Allowed difference between `mins` and the stored times: the clock-out
// computes its minutes a moment before the server stamps outTime.
inline constexpr std::int64_t kMinsTolerance = 1;

// Groups `periods` (any order) by start day, oldest first.
HoursList BuildHoursList(std::vector<WorkPeriod> periods, const DateTime& now);

// The table of the mail body; lines end in "\n".
std::string HoursListText(const HoursList& list);

// The same list for spreadsheet programs: UTF-8 with byte order mark (so that
// German spreadsheet programs read the umlauts), ";" between fields, CRLF line
// ends, decimal hours with a decimal comma.
std::string HoursListCsv(const HoursList& list);

}  // namespace stempeluhr
