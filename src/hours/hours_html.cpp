/*
 * Builds the "Meine Stunden" HTML fragment from a finished HoursList. Each day gets its period
 * rows, note rows and sum row, followed by the total, the notes and the deleted periods. Row texts
 * come from the helpers of hours_list.h and time_text.h, so the page shows the same values as the
 * mail.
 */
#include "hours/hours_html.h"

#include "hours/time_text.h"
#include "shell/html_escape.h"

namespace stempeluhr {
namespace {

std::string Cell(const std::string& text) { return "<td>" + HtmlEscape(text) + "</td>"; }

// A row under a period that spans the table: its remark or its mark.
std::string NoteRow(const char* css_class, const std::string& html) {
  // The html argument is inserted as it is, so each caller escapes its text first; colspan 4 spans
  // the four columns of the head.
  return std::string("<tr class=\"") + css_class + "\"><td colspan=\"4\">" + html + "</td></tr>\n";
}

// The periods of the list's range that the office deleted: shown, so that
// nothing disappears behind a person's back.
std::string DeletedHtml(const HoursList& list) {
  if (list.deleted.empty()) return "";
  std::string html = "<p class=\"note\">Von der Verwaltung gelöschte Zeiten:</p>\n<ul class=\"changes\">\n";
  for (const std::string& text : list.deleted) html += "<li>" + HtmlEscape(text) + "</li>\n";
  return html + "</ul>\n";
}

}  // namespace

std::string HoursListHtml(const HoursList& list, const std::string& title) {
  if (list.days.empty()) {
    // The deleted periods are listed even when no period remains in the range.
    return "<p class=\"message\">Für " + HtmlEscape(title) + " sind keine Zeiten erfasst.</p>\n" +
           DeletedHtml(list);
  }
  std::string html = "<table class=\"hours\">\n<caption>Zeiten im " + HtmlEscape(title) +
                     "</caption>\n"
                     "<thead><tr><th scope=\"col\">Datum</th><th scope=\"col\">Kommen</th>"
                     "<th scope=\"col\">Gehen</th><th scope=\"col\">Dauer</th></tr></thead>\n";
  for (const HoursDay& day : list.days) {
    // Each day gets its own tbody, so a day's lines, notes and sum row stay one group.
    html += "<tbody>\n";
    for (const HoursLine& line : day.lines) {
      html += "<tr" + std::string(line.running ? " class=\"running\"" : "") + ">" +
              Cell(GermanDate(line.in)) + Cell(ClockTime(line.in)) + Cell(EndText(line)) +
              Cell(HoursMinutes(line.minutes)) + "</tr>\n";
      // A running line's remark is left out here; the single note below the table, written when
      // has_running is set, says the same once.
      if (!line.running && !LineRemark(line).empty()) {
        html += NoteRow("remark", HtmlEscape(LineRemark(line)));
      }
      if (line.forgotten)
        html += NoteRow("mark", "<strong>" + HtmlEscape(kForgottenMark) + "</strong>");
      for (const std::string& note : line.notes) html += NoteRow("change", HtmlEscape(note));
    }
    html += "<tr class=\"sum\"><th scope=\"row\" colspan=\"3\">Summe " +
            HtmlEscape(GermanDate(day.date)) + "</th>" + Cell(HoursMinutes(day.minutes)) +
            "</tr>\n";
    for (const std::string& mark : day.marks) {
      html += NoteRow("hint", "<strong>Hinweis:</strong> " + HtmlEscape(mark));
    }
    html += "</tbody>\n";
  }
  html += "</table>\n<p class=\"total\">Gesamt: <strong>" +
          HtmlEscape(HoursMinutes(list.total_minutes)) + "</strong> (" +
          HtmlEscape(HundredthsText(list.total_hundredths)) + " Stunden)</p>\n";
  if (list.has_running) {
    html += "<p class=\"note\">Eine laufende Zeit (\"läuft\") ist bis jetzt gerechnet.</p>\n";
  }
  if (HasWorkingTimeMarks(list))
    html += "<p class=\"note\">" + HtmlEscape(kWorkingTimeNote) + "</p>\n";
  html += "<p class=\"note\">" + HtmlEscape(kRoundingNote) + "</p>\n";
  return html + DeletedHtml(list);
}

}  // namespace stempeluhr
