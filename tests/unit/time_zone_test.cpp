/*
 * Checks the process time zone helpers against the system zone files. It covers the session's UTC
 * offset text across summer-time changes, the offset format on its own, which zone names count as
 * known, and how the time_zone setting becomes the process zone. The fixture's Use switches the
 * process zone between cases, so SessionTimeZone reports the offset of a given instant under
 * whichever zone was set last.
 */
#include "store/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "shell/settings.h"
#include "support/process_time_zone.h"
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

// Instants given as UTC wall-clock values, so the cases read like the rules.
std::time_t Utc(int year, int month, int day, int hour, int minute) {
  // Zero-initialising leaves the seconds and the unused fields at 0. timegm reads the fields as
  // UTC, so the result does not depend on the process zone these tests keep changing.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return timegm(&tm);
}

using TimeZoneTest = testing::ProcessTimeZoneTest;

// Each Berlin switch is probed one minute before and exactly at 01:00 UTC, which pins the change
// to that minute in both directions.
TEST_F(TimeZoneTest, SessionOffsetFollowsTheZoneRulesAcrossDaylightSavingChanges) {
  const struct {
    const char* zone;
    std::time_t when;
    const char* offset;
  } kCases[] = {
      // Berlin: summer time from 29 March 2026 01:00 UTC to 25 October 01:00 UTC.
      {":Europe/Berlin", Utc(2026, 1, 15, 12, 0), "+01:00"},
      {":Europe/Berlin", Utc(2026, 3, 29, 0, 59), "+01:00"},
      {":Europe/Berlin", Utc(2026, 3, 29, 1, 0), "+02:00"},
      {":Europe/Berlin", Utc(2026, 10, 25, 0, 59), "+02:00"},
      {":Europe/Berlin", Utc(2026, 10, 25, 1, 0), "+01:00"},
      {":UTC", Utc(2026, 7, 1, 0, 0), "+00:00"},
      {":America/New_York", Utc(2026, 1, 15, 12, 0), "-05:00"},
      {":America/New_York", Utc(2026, 7, 15, 12, 0), "-04:00"},
      {":Asia/Kolkata", Utc(2026, 7, 15, 12, 0), "+05:30"},
      {":America/St_Johns", Utc(2026, 1, 15, 12, 0), "-03:30"},
      {":Pacific/Kiritimati", Utc(2026, 1, 15, 12, 0), "+14:00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.when));
    Use(c.zone);
    EXPECT_EQ(SessionTimeZone(c.when), c.offset);
  }
}

// Negative offsets keep their sign, and half-hour zones keep their minutes. 3659 seconds gives
// +01:00 because leftover seconds are dropped.
TEST(OffsetText, WritesSignHoursAndMinutes) {
  const struct {
    long seconds;
    const char* text;
  } kCases[] = {
      {0, "+00:00"},      {3600, "+01:00"},  {-18000, "-05:00"},   {19800, "+05:30"},
      {-12600, "-03:30"}, {50400, "+14:00"}, {3600 + 59, "+01:00"}};  // seconds of an old local
                                                                      // mean time are dropped
  for (const auto& c : kCases) EXPECT_EQ(OffsetText(c.seconds), c.text) << c.seconds;
}

// Only names of zone files under ZoneInfoDir pass. Refused are an empty name, a bare directory,
// absolute paths, any .. component (even one that leads back to a real zone), a POSIX TZ rule and
// a name with a trailing space.
TEST(IsKnownTimeZone, AcceptsZoneFilesOnly) {
  const std::string dir = ZoneInfoDir();
  for (const char* name : {"Europe/Berlin", "UTC", "America/Argentina/Buenos_Aires", "Etc/GMT-3"}) {
    EXPECT_TRUE(IsKnownTimeZone(name, dir)) << name;
  }
  for (const char* name : {"", "Europe/Bonn", "Europe", "/etc/passwd", "../../../etc/passwd",
                           "Europe/../Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3", "Berlin "}) {
    EXPECT_FALSE(IsKnownTimeZone(name, dir)) << name;
  }
}

TEST_F(TimeZoneTest, TheSettingBecomesTheProcessZone) {
  Use(":UTC");
  UseTimeZone(Settings::Parse("time_zone = Europe/Berlin\n", "/etc/x.conf"));
  EXPECT_EQ(SessionTimeZone(Utc(2026, 7, 1, 12, 0)), "+02:00");

  // Without the key (or with an empty one) the process keeps its zone.
  Use(":America/New_York");
  // A file without the key and a key with an empty value both leave New York in force.
  UseTimeZone(Settings::Parse("home_url = x\n", "/etc/x.conf"));
  UseTimeZone(Settings::Parse("time_zone =\n", "/etc/x.conf"));
  EXPECT_EQ(SessionTimeZone(Utc(2026, 7, 1, 12, 0)), "-04:00");

  // A misspelt zone would silently be UTC in the C library: refused instead.
  EXPECT_EQ(testing::AppErrorMessage(
                [] { UseTimeZone(Settings::Parse("time_zone = Europe/Berln\n", "/etc/x.conf")); }),
            "Setting \"time_zone\" in \"/etc/x.conf\" is not a time zone known on this machine");
  // The refused setting leaves the zone set before it unchanged.
  EXPECT_EQ(SessionTimeZone(Utc(2026, 7, 1, 12, 0)), "-04:00");
}

}  // namespace
}  // namespace stempeluhr
