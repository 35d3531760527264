// How hours lists write the local date-time values the database stores:
// German dates and clock times, durations. Real elapsed time comes from
// store/local_time.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "store/date_time.h"
#include "store/local_time.h"

namespace stempeluhr {

// True when both lie on the same calendar day.
bool SameDay(const DateTime& a, const DateTime& b);

// "dd.mm.yyyy" and "hh:mm", as German readers write them.
std::string GermanDate(const DateTime& value);
std::string ClockTime(const DateTime& value);

// "hh:mm" for a number of minutes; hours may exceed 24 ("123:05").
std::string HoursMinutes(std::int64_t minutes);
// Decimal hours with two places and a decimal comma ("8,50").
std::string DecimalHours(std::int64_t minutes);
// The same for a number of hundredths of an hour (850 -> "8,50").
std::string HundredthsText(std::int64_t hundredths);

}  // namespace stempeluhr
