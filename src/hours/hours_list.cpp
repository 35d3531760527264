#include "hours/hours_list.h"

#include <algorithm>
#include <tuple>

#include "hours/time_text.h"

namespace stempeluhr {
namespace {

auto Key(const DateTime& value) {
  return std::tuple(value.year, value.month, value.day, value.hour, value.minute, value.second);
}

// The end column: the time, with the date when the period ended on a later
// day, "läuft" while it runs.
std::string EndText(const HoursLine& line) {
  if (line.running) return "läuft";
  if (!SameDay(line.in, *line.out)) return GermanDate(*line.out) + " " + ClockTime(*line.out);
  return ClockTime(*line.out);
}

std::string Remark(const HoursLine& line) {
  if (line.running) return "läuft, bis jetzt gerechnet";
  if (line.out_before_in) return "Gehen vor Kommen, als 0 gerechnet";
  if (line.stored_mins) return "gespeichert: " + std::to_string(*line.stored_mins) + " Min.";
  return "";
}

// Pads to `width` characters (not bytes: "läuft" is five characters).
std::string Pad(const std::string& text, std::size_t width) {
  std::size_t characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  return characters >= width ? text : text + std::string(width - characters, ' ');
}

}  // namespace

HoursList BuildHoursList(std::vector<WorkPeriod> periods, const DateTime& now) {
  std::stable_sort(periods.begin(), periods.end(),
                   [](const WorkPeriod& a, const WorkPeriod& b) { return Key(a.in) < Key(b.in); });
  HoursList list;
  for (const WorkPeriod& period : periods) {
    HoursLine line;
    line.in = period.in;
    line.out = period.out;
    line.running = !period.out.has_value();
    const std::int64_t seconds = ElapsedSeconds(period.in, period.out.value_or(now));
    if (seconds < 0) {
      // A running period "started" after now only when the clocks disagree.
      line.out_before_in = !line.running;
    } else {
      line.minutes = seconds / 60;
    }
    if (!line.running && !line.out_before_in &&
        std::abs(period.mins - line.minutes) > kMinsTolerance) {
      line.stored_mins = period.mins;
      list.has_disagreement = true;
    }
    list.has_running = list.has_running || line.running;

    const DateTime day{period.in.year, period.in.month, period.in.day, 0, 0, 0};
    if (list.days.empty() || !SameDay(list.days.back().date, day)) {
      list.days.push_back(HoursDay{day, {}, 0});
    }
    list.days.back().lines.push_back(line);
    list.days.back().minutes += line.minutes;
    list.total_minutes += line.minutes;
  }
  return list;
}

std::string HoursListText(const HoursList& list) {
  if (list.days.empty()) return "Für diesen Zeitraum sind keine Zeiten erfasst.\n";
  std::string text = Pad("Datum", 12) + Pad("Kommen", 8) + Pad("Gehen", 18) + "Dauer\n";
  for (const HoursDay& day : list.days) {
    for (const HoursLine& line : day.lines) {
      text += Pad(GermanDate(line.in), 12) + Pad(ClockTime(line.in), 8) + Pad(EndText(line), 18) +
              HoursMinutes(line.minutes);
      const std::string remark = Remark(line);
      if (!remark.empty()) text += "  (" + remark + ")";
      text += "\n";
    }
    text +=
        Pad("", 12) + Pad("Summe " + GermanDate(day.date), 26) + HoursMinutes(day.minutes) + "\n\n";
  }
  text += Pad("Gesamt", 38) + HoursMinutes(list.total_minutes) + " (" +
          DecimalHours(list.total_minutes) + " Stunden)\n";
  return text;
}

std::string HoursListCsv(const HoursList& list) {
  std::string csv = "\xEF\xBB\xBF";
  csv += "Datum;Kommen;Gehen;Dauer;Stunden;Bemerkung\r\n";
  for (const HoursDay& day : list.days) {
    for (const HoursLine& line : day.lines) {
      csv += GermanDate(line.in) + ";" + ClockTime(line.in) + ";" + EndText(line) + ";" +
             HoursMinutes(line.minutes) + ";" + DecimalHours(line.minutes) + ";" + Remark(line) +
             "\r\n";
    }
    csv += GermanDate(day.date) + ";;;" + HoursMinutes(day.minutes) + ";" +
           DecimalHours(day.minutes) + ";Summe des Tages\r\n";
  }
  csv += ";;;" + HoursMinutes(list.total_minutes) + ";" + DecimalHours(list.total_minutes) +
         ";Gesamt\r\n";
  return csv;
}

}  // namespace stempeluhr
