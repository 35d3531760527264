/*
 * Reads the holidays file into a map from a packed day number to the holiday's name. LoadHolidays
 * takes the path from the settings, reads the file with a size limit and hands its text to
 * ParseHolidays. ParseHolidays walks the text line by line and throws AppError at the first bad
 * line, naming the file and line. Days are keyed year*10000 + month*100 + day, so 2026-12-25 is
 * 20261225.
 */
#include "hours/holidays.h"

#include "hours/calendar_month.h"
#include "shell/ascii.h"
#include "shell/file_text.h"

namespace stempeluhr {
namespace {

AppError LineError(const std::string& path, std::size_t line, const std::string& problem) {
  return AppError("Holidays file \"" + path + "\", line " + std::to_string(line) + ": " + problem);
}

}  // namespace

const std::string* Holidays::NameOn(const DateTime& day) const {
  const auto found = names_.find(Key(day));
  return found == names_.end() ? nullptr : &found->second;
}

bool Holidays::Add(const DateTime& day, std::string name) {
  // emplace leaves an existing entry alone, so the first name of a day wins and the caller learns
  // of the repeat from the false.
  return names_.emplace(Key(day), std::move(name)).second;
}

Holidays ParseHolidays(std::string_view text, const std::string& path) {
  Holidays holidays;
  std::map<int, std::size_t> first_lines;  // the line of each day, for a repeat's message
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line needs no newline; a final newline leaves text empty, so no extra line is
    // counted.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view content = TrimAscii(line, kSpaceAndTab);
    if (content.empty() || content.starts_with('#')) continue;
    DateTime day;
    if (content.size() < 10 || !ReadDigits(content, 0, 4, day.year) || content[4] != '-' ||
        !ReadDigits(content, 5, 2, day.month) || content[7] != '-' ||
        !ReadDigits(content, 8, 2, day.day) ||
        (content.size() > 10 && content[10] != ' ' && content[10] != '\t')) {
      throw LineError(path, number, "expected \"YYYY-MM-DD name\"");
    }
    // Year and month are checked before DaysInMonth is called, so it only sees a month from 1 to
    // 12; 2026-02-29 fails here.
    if (day.year < kFirstYear || day.year > kLastYear || day.month < 1 || day.month > 12 ||
        day.day < 1 || day.day > DaysInMonth({day.year, day.month})) {
      throw LineError(path, number,
                      std::string(content.substr(0, 10)) + " is no day of the calendar");
    }
    const std::string_view name = TrimAscii(content.substr(10), kSpaceAndTab);
    // A date alone, exactly ten characters, passes the format check and fails here.
    if (name.empty()) throw LineError(path, number, "the holiday's name is missing");
    const int key = day.year * 10000 + day.month * 100 + day.day;
    if (!holidays.Add(day, std::string(name))) {
      throw LineError(path, number,
                      std::string(content.substr(0, 10)) + " is listed already in line " +
                          std::to_string(first_lines[key]));
    }
    // Recorded only after a successful Add, so a later repeat reports the line where the day was
    // first listed.
    first_lines[key] = number;
  }
  return holidays;
}

Holidays LoadHolidays(const Settings& settings) {
  const std::string path = settings.GetOr("holidays_file", "");
  // No key or an empty value means no holidays, not an error.
  if (path.empty()) return {};
  std::string text;
  const std::string setting =
      " (setting \"holidays_file\" in \"" + settings.PathOf("holidays_file") + "\")";
  switch (ReadFileText(path, text, kMaxHolidaysBytes)) {
    case FileRead::kDone:
      break;
    case FileRead::kCannotOpen:
      throw AppError("Holidays file \"" + path + "\" cannot be read" + setting);
    case FileRead::kNotRegularFile:
      throw AppError("Holidays file \"" + path + "\" is no regular file" + setting);
    case FileRead::kTooLarge:
      throw AppError("Holidays file \"" + path + "\" is larger than " +
                     std::to_string(kMaxHolidaysBytes) + " bytes" + setting);
  }
  return ParseHolidays(text, path);
}

}  // namespace stempeluhr
