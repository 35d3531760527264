/*
 * Writes the printable month sheet: one row for each calendar day, filled from the HoursList's
 * days, the holidays and the computed breaks. The month's sums, the optional target figures and
 * the signature lines follow the rows. MonthSheetDocument wraps that fragment into a standalone
 * HTML page with its own stylesheet.
 */
#include "hours/month_sheet.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

#include "hours/time_text.h"
#include "shell/html_escape.h"
#include "store/local_time.h"

namespace stempeluhr {
namespace {

// "08:00–12:00"; a period ending on a later day carries that day's date.
std::string SpanText(const HoursLine& line) { return ClockTime(line.in) + "–" + EndText(line); }

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

// The day's marks, shortest first: the holiday, the working-time hints,
// what happened to its periods afterwards.
std::vector<std::string> DayMarks(const HoursDay* day, const std::string* holiday) {
  // The holiday comes first; a day without periods gets only that mark.
  std::vector<std::string> marks;
  if (holiday != nullptr) marks.push_back("Feiertag: " + *holiday);
  if (day == nullptr) return marks;
  // Each once a day: a line of the sheet has room for a few words.
  const auto add = [&marks](const std::string& mark) {
    if (std::find(marks.begin(), marks.end(), mark) == marks.end()) marks.push_back(mark);
  };
  for (const HoursLine& line : day->lines) {
    if (line.running) add("läuft");
    if (line.forgotten) add("Gehen vergessen?");
    if (line.out_before_in) add("Gehen vor Kommen");
    if (!line.state.empty()) add(line.state);
  }
  // The rules' hints are appended without the duplicate check the line marks get.
  for (const std::string& mark : day->marks) marks.push_back(mark);
  return marks;
}

std::string Cell(const std::string& text) { return "<td>" + HtmlEscape(text) + "</td>"; }

auto DayKey(const DateTime& value) { return std::tuple(value.year, value.month, value.day); }

}  // namespace

std::int64_t BreakMinutes(const HoursDay& day) {
  std::int64_t seconds = 0;
  // Sums the gaps between one line's end and the next line's start: 08:00–12:00 and 12:30–16:00
  // give 1,800 seconds, so 30 minutes.
  for (std::size_t i = 1; i < day.lines.size(); ++i) {
    const HoursLine& before = day.lines[i - 1];
    // A running or damaged line has no usable end, so the gaps after it are not counted.
    if (before.running || before.out_before_in || !before.out) break;
    const std::int64_t gap = ElapsedSeconds(*before.out, day.lines[i].in);
    // Overlapping periods give a negative gap, which is skipped.
    if (gap > 0) seconds += gap;
  }
  // Seconds are summed first and cut to whole minutes once at the end.
  return seconds / 60;
}

std::string TargetFiguresHtml(const MonthFigures& figures, const CalendarMonth& month) {
  std::string html = "<table class=\"figures\">\n<caption>Soll und Ist im " +
                     HtmlEscape(MonthTitle(month)) +
                     "</caption>\n<tbody>\n"
                     "<tr><th scope=\"row\">Soll</th><td>" +
                     HtmlEscape(HoursMinutes(figures.target)) +
                     "</td></tr>\n"
                     "<tr><th scope=\"row\">Ist</th><td>" +
                     HtmlEscape(HoursMinutes(figures.worked)) +
                     "</td></tr>\n"
                     "<tr><th scope=\"row\">Differenz</th><td>" +
                     HtmlEscape(SignedHoursMinutes(figures.difference)) +
                     "</td></tr>\n"
                     "<tr class=\"balance\"><th scope=\"row\">Saldo seit " +
                     HtmlEscape(GermanDate(figures.since)) + "</th><td>" +
                     HtmlEscape(SignedHoursMinutes(figures.balance)) +
                     "</td></tr>\n"
                     "</tbody>\n</table>\n";
  // The note appears only when the figures start inside the shown month on a day other than the
  // 1st.
  if (MonthOf(figures.since) == month && figures.since.day != 1) {
    html += "<p class=\"note\">Soll und Ist zählen ab dem " +
            HtmlEscape(GermanDate(figures.since)) + ", dem Beginn der Sollzeit.</p>\n";
  }
  return html;
}

std::string MonthSheetHtml(const std::string& name, const CalendarMonth& month,
                           const HoursList& list, const Holidays& holidays,
                           const std::optional<MonthFigures>& figures) {
  std::string html =
      "<section class=\"sheet\" aria-label=\"Monatsblatt zum Drucken\">\n"
      "<h2>Arbeitszeitnachweis " +
      HtmlEscape(MonthTitle(month)) +
      "</h2>\n"
      "<p class=\"sheet-name\">Name: <strong>" +
      HtmlEscape(name) +
      "</strong></p>\n"
      "<table class=\"sheet-days\">\n"
      "<thead><tr><th scope=\"col\">Tag</th><th scope=\"col\">Kommen – Gehen</th>"
      "<th scope=\"col\">Pausen</th><th scope=\"col\">Arbeitszeit</th>"
      "<th scope=\"col\">Bemerkungen</th></tr></thead>\n<tbody>\n";
  std::size_t next = 0;  // the list's next day
  // Every day of the month gets a row, with or without periods.
  for (int d = 1; d <= DaysInMonth(month); ++d) {
    const DateTime date{month.year, month.month, d, 0, 0, 0};
    // The list holds the month's days in order, each once.
    while (next < list.days.size() && DayKey(list.days[next].date) < DayKey(date)) ++next;
    const HoursDay* day = nullptr;
    if (next < list.days.size() && SameDay(list.days[next].date, date)) day = &list.days[next++];
    const std::string* holiday = holidays.NameOn(date);
    // Weekdays 6 and 7 are Saturday and Sunday; a holiday's class takes precedence over "free".
    const bool free = Weekday(date) > 5;
    const std::string row_class = holiday != nullptr ? "holiday" : free ? "free" : "";
    html += "<tr" + (row_class.empty() ? std::string() : " class=\"" + row_class + "\"") + ">";
    char label[16];
    // E.g. "Mo 03."; the label is six bytes plus the terminator, well inside 16.
    std::snprintf(label, sizeof label, "%s %02d.", WeekdayAbbreviation(Weekday(date)), d);
    html += "<th scope=\"row\">" + std::string(label) + "</th>";
    if (day == nullptr) {
      html += "<td></td><td></td><td></td>";
    } else {
      std::vector<std::string> spans;
      for (const HoursLine& line : day->lines) spans.push_back(SpanText(line));
      const std::int64_t breaks = BreakMinutes(*day);
      // An empty break cell instead of 0:00 when the day has no gap.
      html += Cell(Joined(spans, ", ")) + Cell(breaks > 0 ? HoursMinutes(breaks) : "") +
              Cell(HoursMinutes(day->minutes));
    }
    // Rows without periods still get a marks cell, for a holiday.
    html += Cell(Joined(DayMarks(day, holiday), "; ")) + "</tr>\n";
  }
  // The footer takes the list's totals rather than summing the rows shown.
  html += "</tbody>\n<tfoot><tr><th scope=\"row\" colspan=\"3\">Summe " +
          HtmlEscape(MonthTitle(month)) + "</th>" + Cell(HoursMinutes(list.total_minutes)) +
          Cell(HundredthsText(list.total_hundredths) + " Stunden") + "</tr></tfoot>\n</table>\n";
  if (figures) html += TargetFiguresHtml(*figures, month);
  html +=
      "<div class=\"signatures\">\n"
      "<p class=\"signature\">Datum, Unterschrift Mitarbeiter/in</p>\n"
      "<p class=\"signature\">Datum, Unterschrift Arbeitgeber</p>\n"
      "</div>\n</section>\n";
  return html;
}

std::string MonthSheetDocument(const std::string& name, const CalendarMonth& month,
                               const std::string& sheet_html, const std::string& stylesheet) {
  // The page loads nothing from outside: default-src 'none' allows only inline styles, so the
  // stylesheet is embedded. sheet_html and stylesheet are inserted as given, since the sheet is
  // already HTML.
  return "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
         "style-src 'unsafe-inline'\">\n<title>Arbeitszeitnachweis " +
         HtmlEscape(MonthTitle(month)) + " – " + HtmlEscape(name) + "</title>\n<style>\n" +
         stylesheet + "</style>\n</head>\n<body>\n<main class=\"card\">\n" + sheet_html +
         "</main>\n</body>\n</html>\n";
}

}  // namespace stempeluhr
