// The firm's time zone. The `time_zone` setting (an IANA name such as
// "Europe/Berlin") becomes the zone of the whole process (TZ), so every local
// time the programs compute or show is the firm's wall-clock time; the
// database session is given the numeric UTC offset those rules yield for the
// present instant, so that now() in stored rows is the same wall-clock time
// even when the server itself runs in UTC and has no time-zone tables loaded.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace stempeluhr {

class Settings;

// Makes the `time_zone` setting the process's zone (setenv TZ + tzset).
// Without the key the process keeps its own zone. Throws AppError naming the
// key and the file when the value is not a zone this machine knows (the C
// library would otherwise fall back to UTC without a word).
void UseTimeZone(const Settings& settings);

// For a program that runs for moments (the operator's tool): without TZ,
// the C library looks at /etc/localtime again at every local-time
// conversion (a stat each, two per period of an export); naming that file
// in TZ has it read once. The zone is the same; a change of the machine's
// zone during the run is no longer seen. Does nothing when TZ is set.
void ReadMachineTimeZoneOnce();

// True for an IANA zone name whose rules file exists under `zoneinfo_dir`
// ("Europe/Berlin", "UTC"); no absolute paths, no "..".
bool IsKnownTimeZone(std::string_view name, const std::string& zoneinfo_dir);

// The folder of the zone rules: $TZDIR, else /usr/share/zoneinfo.
std::string ZoneInfoDir();

// Seconds east of UTC that the process's zone rules give at `when`.
long UtcOffsetSeconds(std::time_t when);

// The offset in the form MariaDB's session variable time_zone takes:
// "+01:00", "-03:30", "+00:00".
std::string OffsetText(long seconds_east);

// OffsetText(UtcOffsetSeconds(when)): the session zone for that instant.
std::string SessionTimeZone(std::time_t when);

}  // namespace stempeluhr
