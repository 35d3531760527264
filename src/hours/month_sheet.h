// The month sheet to print and sign: a person's month on one A4 page, every
// day of the month in a row of its own (weekends and holidays marked), with
// its periods, breaks, working time and marks, the month's sum, Soll and
// Ist when the person has a target, and two signature lines. "Meine
// Stunden" carries it, hidden on the screen, and prints only it (the print
// part of www/style.css); the operator's `sheet` prints the same HTML with
// the same stylesheet to a PDF. Pure: every value HTML-escaped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hours/calendar_month.h"
#include "hours/holidays.h"
#include "hours/hours_list.h"
#include "hours/target_hours.h"

namespace stempeluhr {

// The breaks of a day: the time between the end of one of its periods and
// the start of the next, in whole minutes (a running or damaged period ends
// the count).
std::int64_t BreakMinutes(const HoursDay& day);

// The Soll/Ist table of a month, for the page and the sheet: Soll, Ist,
// Differenz and the balance since the target's start ("Saldo seit
// 01.03.2026"); in the month the target starts, a note that Soll and Ist
// count from that day.
std::string TargetFiguresHtml(const MonthFigures& figures, const CalendarMonth& month);

// The sheet as a <section class="sheet">. `list` is the month's hours list
// (with its working-time marks); `figures` none for a person without target.
std::string MonthSheetHtml(const std::string& name, const CalendarMonth& month,
                           const HoursList& list, const Holidays& holidays,
                           const std::optional<MonthFigures>& figures);

// A whole HTML document of the sheet alone, with `stylesheet` inside it
// (the pages' www/style.css), for a browser that prints it to PDF from a
// file: no outside resources, no scripts (its policy allows neither).
std::string MonthSheetDocument(const std::string& name, const CalendarMonth& month,
                               const std::string& sheet_html, const std::string& stylesheet);

}  // namespace stempeluhr
