// The hours list of one user: the working periods grouped by the day they
// started, each with its real duration, a sum per day and a total, written as
// the plain text of the mail and as a CSV file for spreadsheet programs (the
// "Meine Stunden" page writes it as HTML, hours_html.h). Pure: the caller
// passes the stored periods and "now" (for a running period).
//
// Rounding: the real seconds are summed in list order and only the running
// sum is rounded (to whole minutes, and the minutes to hundredths of an
// hour). A line shows the step of the rounded running sum it causes, so the
// lines add up exactly to the day sums and the total, and the total is the
// real time rounded once; a single line may differ by one minute from its own
// rounded duration. kRoundingNote says so to the reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/date_time.h"

namespace stempeluhr {

// One `zeiten` row as stored.
struct WorkPeriod {
  DateTime in;
  std::optional<DateTime> out;  // none while the period runs
  std::int64_t mins = 0;        // the minutes the clock-out stored
  std::int64_t id = 0;          // idzeiten, for the notes below
  std::string state = {};       // "", kEnteredLateWord or kCorrectedWord (period_notes.h)
  std::vector<std::string> notes = {};  // what the office changed or decided, oldest first
};

struct HoursLine {
  DateTime in;
  std::optional<DateTime> out;
  std::int64_t seconds = 0;                 // real time from inTime to outTime (or now)
  std::int64_t minutes = 0;                 // its share of the rounded sum
  std::int64_t hundredths = 0;              // the same in hundredths of an hour
  bool running = false;                     // no outTime yet: counted up to now
  bool out_before_in = false;               // damaged row: counted as 0
  bool forgotten = false;                   // too long, or still open after its day
  std::optional<std::int64_t> stored_mins;  // set when `mins` disagrees
  std::int64_t id = 0;                      // the period's, as WorkPeriod
  std::string state;
  std::vector<std::string> notes;
};

struct HoursDay {
  DateTime date;  // the day the periods started (time fields 0)
  std::vector<HoursLine> lines;
  std::int64_t minutes = 0;  // the sum of the lines' minutes
  std::int64_t hundredths = 0;
  // The working-time rules' hints about the day (working_time_rules.h).
  std::vector<std::string> marks;
};

struct HoursList {
  std::vector<HoursDay> days;
  std::int64_t total_seconds = 0;
  std::int64_t total_minutes = 0;     // total_seconds rounded to minutes
  std::int64_t total_hundredths = 0;  // total_minutes in hundredths of an hour, rounded
  bool has_running = false;
  bool has_disagreement = false;
  bool has_forgotten = false;
  // Periods of the list's range the office deleted (period_notes.h texts).
  std::vector<std::string> deleted;
  // The working-time rules judged the list (AddWorkingTimeMarks): its days
  // carry their marks, and the CSV has a column for them.
  bool working_time_checked = false;
};

// Allowed difference between `mins` and the stored times: the clock-out
// computes its minutes a moment before the server stamps outTime.
inline constexpr std::int64_t kMinsTolerance = 1;

// A period longer than this is taken for a forgotten clock-out.
inline constexpr std::int64_t kForgottenSeconds = 12 * 3600;

inline constexpr char kForgottenMark[] =
    "Gehen vergessen? Bitte melden Sie sich bei der Verwaltung.";
// Under a list with working-time marks. Line breaks for the mail; a page
// shows them as spaces.
inline constexpr char kWorkingTimeNote[] =
    "Ein Hinweis unter einem Tag zeigt, wo die Regeln der Arbeitszeit (Höchstdauer,\n"
    "Pausen, Ruhezeit) nicht eingehalten sind. Die Zeiten bleiben gebucht; bitte\n"
    "sprechen Sie mit der Verwaltung.";
// Line breaks for the mail; a page shows them as spaces.
inline constexpr char kRoundingNote[] =
    "Gerundet wird nur die laufende Summe der genauen Zeiten: Die Zeilen ergeben\n"
    "zusammen genau die Summen; eine einzelne Zeile kann dabei um eine Minute\n"
    "von ihrer eigenen Dauer abweichen.";

// Groups `periods` (any order) by start day, oldest first.
HoursList BuildHoursList(std::vector<WorkPeriod> periods, const DateTime& now);

// A rounded share: the step from round(before) to round(before + amount),
// with `unit` amounts to one, halves rounded up. Summing the steps of a
// sequence gives the rounded sum of the sequence.
std::int64_t RoundedStep(std::int64_t before, std::int64_t amount, std::int64_t unit);

// The remark of a line in the mail ("läuft, bis jetzt gerechnet", a damaged
// row, stored minutes that disagree); empty for an ordinary line.
std::string LineRemark(const HoursLine& line);

// The end column: the time, with the date when the period ended on a later
// day, "läuft" while it runs.
std::string EndText(const HoursLine& line);

// True when a day of `list` carries a working-time mark.
bool HasWorkingTimeMarks(const HoursList& list);

// The table of the mail body; lines end in "\n". A day's working-time marks
// follow its sum line.
std::string HoursListText(const HoursList& list);

// One row per period and nothing else (Datum, Kommen, Gehen, Minuten,
// Stunden, and for a judged list Hinweise: a day's working-time marks,
// joined by ", ", in the row of its first period), so that the sum of a
// column is the total: UTF-8 with byte order
// mark (so that German spreadsheet programs read the umlauts), ";" between
// fields, CRLF line ends, decimal hours with a decimal comma; each cell as
// CsvCell (csv_cell.h) writes it.
std::string HoursListCsv(const HoursList& list);

}  // namespace stempeluhr
