// The firm's public holidays: the file the setting `holidays_file` names,
// one "YYYY-MM-DD name" a line ("#" starts a comment line, blank lines are
// passed over), kept by the firm for its state (an example for North
// Rhine-Westphalia is deploy/holidays-nw.conf). A holiday on a working day
// has no target hours. ParseHolidays is pure; LoadHolidays reads the file.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "shell/settings.h"
#include "store/date_time.h"

namespace stempeluhr {

// A year's holidays are a dozen lines; a wrong path (a log) is not read whole.
inline constexpr std::size_t kMaxHolidaysBytes = 65536;

class Holidays {
 public:
  // The holiday's name on `day` (time fields ignored), or nullptr.
  const std::string* NameOn(const DateTime& day) const;
  bool empty() const { return names_.empty(); }
  std::size_t size() const { return names_.size(); }

  // Adds a holiday; false when the day has one already.
  bool Add(const DateTime& day, std::string name);

 private:
  static int Key(const DateTime& day) { return day.year * 10000 + day.month * 100 + day.day; }
  std::map<int, std::string> names_;
};

// Reads the lines of a holidays file. A line that is not "YYYY-MM-DD name"
// (a day the calendar has, at least one blank, a name) or repeats a day
// throws AppError naming `path` and the line:
//   Holidays file "<path>", line 3: <what is wrong>
// A carriage return before a line end is allowed (a file written on Windows).
Holidays ParseHolidays(std::string_view text, const std::string& path);

// The holidays of the file `holidays_file` names; none when the key is
// missing or empty. Throws AppError naming the file (and the setting) when
// it cannot be read or is larger than kMaxHolidaysBytes, and the errors of
// ParseHolidays. Read where a list is made, so an edited file counts at the
// next request.
Holidays LoadHolidays(const Settings& settings);

}  // namespace stempeluhr
