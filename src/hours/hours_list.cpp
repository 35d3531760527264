/*
 * Builds an HoursList from stored periods and writes it as mail text and CSV. BuildHoursList sorts
 * the periods by start and measures each against its end or now. It flags damaged, disagreeing and
 * forgotten periods and gives each line its step of the rounded running total, so lines, day sums
 * and total agree. The writers only read the list; LineRemark and EndText are shared with the HTML
 * page.
 */
#include "hours/hours_list.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "hours/csv_cell.h"
#include "hours/time_text.h"
#include "store/local_time.h"

namespace stempeluhr {
namespace {

auto Key(const DateTime& value) {
  return std::tuple(value.year, value.month, value.day, value.hour, value.minute, value.second);
}

auto DayKey(const DateTime& value) { return std::tuple(value.year, value.month, value.day); }

// Pads to `width` characters (not bytes: "läuft" is five characters).
std::string Pad(const std::string& text, std::size_t width) {
  std::size_t characters = 0;
  // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx), so "läuft", six bytes,
  // counts five.
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

// Half up, for amounts that are never negative.
std::int64_t Rounded(std::int64_t amount, std::int64_t unit) {
  // Halves go up: with unit 60, 90 gives (180+60)/120 = 2 and 89 gives 238/120 = 1.
  return (2 * amount + unit) / (2 * unit);
}

}  // namespace

std::int64_t RoundedStep(std::int64_t before, std::int64_t amount, std::int64_t unit) {
  return Rounded(before + amount, unit) - Rounded(before, unit);
}

HoursList BuildHoursList(std::vector<WorkPeriod> periods, const DateTime& now) {
  // Stable, so periods with the same start keep their input order; the grouping below needs
  // same-day periods next to each other.
  std::stable_sort(periods.begin(), periods.end(),
                   [](const WorkPeriod& a, const WorkPeriod& b) { return Key(a.in) < Key(b.in); });
  HoursList list;
  for (const WorkPeriod& period : periods) {
    HoursLine line;
    line.in = period.in;
    line.out = period.out;
    line.id = period.id;
    line.state = period.state;
    line.notes = period.notes;
    line.running = !period.out.has_value();
    const std::int64_t seconds = ElapsedSeconds(period.in, period.out.value_or(now));
    // A closed period ending before it starts counts 0 seconds and is flagged; a running one
    // counts 0 without a flag.
    if (seconds < 0) {
      // A running period "started" after now only when the clocks disagree.
      line.out_before_in = !line.running;
    } else {
      line.seconds = seconds;
    }
    if (!line.running && !line.out_before_in &&
        std::abs(period.mins - line.seconds / 60) > kMinsTolerance) {
      line.stored_mins = period.mins;
      list.has_disagreement = true;
    }
    line.forgotten =
        line.seconds > kForgottenSeconds || (line.running && DayKey(now) > DayKey(period.in));
    // Two lines of 90 seconds get 2, then 3-2 = 1 minute, and the total is 3; one minute gives
    // Rounded(100, 60) = 2 hundredths.
    line.minutes = RoundedStep(list.total_seconds, line.seconds, 60);
    line.hundredths = RoundedStep(list.total_minutes * 100, line.minutes * 100, 60);
    list.total_seconds += line.seconds;
    list.total_minutes += line.minutes;
    list.total_hundredths += line.hundredths;
    list.has_running = list.has_running || line.running;
    list.has_forgotten = list.has_forgotten || line.forgotten;

    const DateTime day{period.in.year, period.in.month, period.in.day, 0, 0, 0};
    // Since the periods are sorted, a new day starts whenever the start date changes; a period
    // past midnight stays on its start day.
    if (list.days.empty() || !SameDay(list.days.back().date, day)) {
      list.days.push_back(HoursDay{day, {}, 0, 0, {}});
    }
    list.days.back().lines.push_back(line);
    list.days.back().minutes += line.minutes;
    list.days.back().hundredths += line.hundredths;
  }
  return list;
}

std::string LineRemark(const HoursLine& line) {
  if (line.running) return "läuft, bis jetzt gerechnet";
  if (line.out_before_in) return "Gehen vor Kommen, als 0 gerechnet";
  if (line.stored_mins) return "gespeichert: " + std::to_string(*line.stored_mins) + " Min.";
  return "";
}

std::string EndText(const HoursLine& line) {
  if (line.running) return "läuft";
  if (!SameDay(line.in, *line.out)) return GermanDate(*line.out) + " " + ClockTime(*line.out);
  return ClockTime(*line.out);
}

bool HasWorkingTimeMarks(const HoursList& list) {
  return std::any_of(list.days.begin(), list.days.end(),
                     [](const HoursDay& day) { return !day.marks.empty(); });
}

std::string HoursListText(const HoursList& list) {
  if (list.days.empty()) return "Für diesen Zeitraum sind keine Zeiten erfasst.\n";
  // The widths 12, 8 and 18 add up to 38, the width before the duration in the sum and total lines
  // too, so the durations line up.
  std::string text = Pad("Datum", 12) + Pad("Kommen", 8) + Pad("Gehen", 18) + "Dauer\n";
  for (const HoursDay& day : list.days) {
    for (const HoursLine& line : day.lines) {
      text += Pad(GermanDate(line.in), 12) + Pad(ClockTime(line.in), 8) + Pad(EndText(line), 18) +
              HoursMinutes(line.minutes);
      const std::string remark = LineRemark(line);
      if (!remark.empty()) text += "  (" + remark + ")";
      text += "\n";
      if (line.forgotten) text += Pad("", 12) + kForgottenMark + "\n";
    }
    text +=
        Pad("", 12) + Pad("Summe " + GermanDate(day.date), 26) + HoursMinutes(day.minutes) + "\n";
    for (const std::string& mark : day.marks) text += Pad("", 12) + "Hinweis: " + mark + "\n";
    text += "\n";
  }
  text += Pad("Gesamt", 38) + HoursMinutes(list.total_minutes) + " (" +
          HundredthsText(list.total_hundredths) + " Stunden)\n";
  return text;
}

std::string HoursListCsv(const HoursList& list) {
  std::string csv = "\xEF\xBB\xBF";
  std::vector<std::string> heading = {"Datum", "Kommen", "Gehen", "Minuten", "Stunden"};
  if (list.working_time_checked) heading.push_back("Hinweise");
  csv += CsvRow(heading);
  for (const HoursDay& day : list.days) {
    for (const HoursLine& line : day.lines) {
      std::vector<std::string> row = {GermanDate(line.in), ClockTime(line.in), EndText(line),
                                      std::to_string(line.minutes),
                                      HundredthsText(line.hundredths)};
      if (list.working_time_checked) {
        std::string marks;
        // Compared by address: only the day's first row carries the marks, so the column lists
        // them once per day.
        if (&line == &day.lines.front()) {
          for (const std::string& mark : day.marks) marks += (marks.empty() ? "" : ", ") + mark;
        }
        row.push_back(marks);
      }
      csv += CsvRow(row);
    }
  }
  return csv;
}

}  // namespace stempeluhr
