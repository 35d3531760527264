/*
 * Checks a configured zone name against the machine's rules files, makes it the process zone
 * through TZ and tzset, and turns that zone's UTC offset at an instant into "+HH:MM" text for the
 * database session. UseTimeZone has to run first for the offset functions to follow the firm's
 * zone.
 */
#include "store/time_zone.h"

#include <sys/stat.h>

#include <cstdlib>

#include "shell/settings.h"

namespace stempeluhr {

std::string ZoneInfoDir() {
  const char* dir = std::getenv("TZDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
}

bool IsKnownTimeZone(std::string_view name, const std::string& zoneinfo_dir) {
  // A leading slash would make the joined path absolute, so it is refused.
  if (name.empty() || name.size() > 64 || name.front() == '/') return false;
  for (const char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '_' || c == '-' || c == '+';
    if (!plain) return false;
  }
  if (name.find("..") != std::string_view::npos) return false;
  struct stat info {};
  const std::string path = zoneinfo_dir + "/" + std::string(name);
  // Only a regular file counts: a folder such as "Europe" fails.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void UseTimeZone(const Settings& settings) {
  const std::string name = settings.GetOr("time_zone", "");
  if (name.empty()) return;
  if (!IsKnownTimeZone(name, ZoneInfoDir())) {
    throw SettingError(settings, "time_zone", "is not a time zone known on this machine");
  }
  // The leading colon names a rules file rather than a POSIX zone text.
  setenv("TZ", (":" + name).c_str(), 1);
  tzset();
}

void ReadMachineTimeZoneOnce() {
  if (std::getenv("TZ") != nullptr) return;
  // With overwrite 0, setenv leaves any TZ set in the meantime untouched.
  setenv("TZ", ":/etc/localtime", 0);
  tzset();
}

long UtcOffsetSeconds(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return local.tm_gmtoff;
}

std::string OffsetText(long seconds_east) {
  const char sign = seconds_east < 0 ? '-' : '+';
  const long minutes = (seconds_east < 0 ? -seconds_east : seconds_east) / 60;
  char text[8];
  // Example: -12600 seconds gives sign '-', 210 minutes, hours 3 and minutes 30, so "-03:30". The
  // % 100 keeps hours to two digits.
  const long hours = minutes / 60 % 100;
  text[0] = sign;
  text[1] = static_cast<char>('0' + hours / 10);
  text[2] = static_cast<char>('0' + hours % 10);
  text[3] = ':';
  text[4] = static_cast<char>('0' + minutes % 60 / 10);
  text[5] = static_cast<char>('0' + minutes % 10);
  text[6] = '\0';
  return text;
}

std::string SessionTimeZone(std::time_t when) { return OffsetText(UtcOffsetSeconds(when)); }

}  // namespace stempeluhr
