// The pure parts of corrections: the checks on a corrected or entered
// period, the texts a person reads about what happened to his periods, and
// the forgotten clock-out page's decisions. In the firm's zone
// Europe/Berlin, with its changes to and from summer time.
#include <gtest/gtest.h>

#include "actions/late_leave.h"
#include "hours/period_notes.h"
#include "period_corrections.h"
#include "store/local_time.h"
#include "support/process_time_zone.h"

namespace stempeluhr {
namespace {

using admin::PeriodRefusal;
using admin::PeriodSpan;
using testing::ProcessTimeZoneTest;

// Builds a local wall-clock time with seconds always zero; LocalTimeOf turns it into a time_t in
// the process zone.
DateTime At(int year, int month, int day, int hour, int minute) {
  return DateTime{year, month, day, hour, minute, 0};
}

class PeriodCorrectionsTest : public ProcessTimeZoneTest {
 protected:
  // The base SetUp runs first, then Use sets Europe/Berlin, so each LocalTimeOf call below and the
  // summer-time cases depend on that zone.
  void SetUp() override {
    ProcessTimeZoneTest::SetUp();
    Use("Europe/Berlin");
  }
};

TEST_F(PeriodCorrectionsTest, PeriodRefusals) {
  const std::time_t now = LocalTimeOf(At(2026, 12, 17, 9, 0));
  // Periods are given as id, start and optional end; the id appears in the refusal text as period
  // zeiten N.
  const std::vector<PeriodSpan> others = {
      {11, At(2026, 12, 14, 8, 0), At(2026, 12, 14, 12, 0)},
      {12, At(2026, 12, 14, 13, 0), At(2026, 12, 14, 17, 0)},
      {13, At(2026, 12, 16, 8, 0), std::nullopt},  // open: reaches into the future
  };
  // Periods that only touch, such as 12:00 to 13:00 between periods 11 and 12, are allowed, and
  // any shared minute is refused. A span enclosing both periods is reported against period 11, the
  // one listed first.
  const struct {
    DateTime in;
    std::optional<DateTime> out;
    std::optional<std::string> refusal;
  } kCases[] = {
      {At(2026, 12, 14, 12, 0), At(2026, 12, 14, 13, 0), std::nullopt},  // fills the gap exactly
      {At(2026, 12, 14, 11, 59), At(2026, 12, 14, 12, 30),
       "it overlaps period zeiten 11 (Kommen 2026-12-14 08:00, Gehen 2026-12-14 12:00)"},
      {At(2026, 12, 14, 12, 30), At(2026, 12, 14, 13, 1),
       "it overlaps period zeiten 12 (Kommen 2026-12-14 13:00, Gehen 2026-12-14 17:00)"},
      {At(2026, 12, 14, 7, 0), At(2026, 12, 14, 18, 0),
       "it overlaps period zeiten 11 (Kommen 2026-12-14 08:00, Gehen 2026-12-14 12:00)"},
      {At(2026, 12, 15, 8, 0), At(2026, 12, 15, 16, 0), std::nullopt},
      {At(2026, 12, 16, 18, 0), At(2026, 12, 16, 20, 0),
       "it overlaps period zeiten 13 (Kommen 2026-12-16 08:00, Gehen (open))"},
      {At(2026, 12, 15, 16, 0), At(2026, 12, 15, 8, 0),
       "the end 2026-12-15 08:00 lies before the start 2026-12-15 16:00"},
      {At(2026, 12, 15, 8, 0), At(2026, 12, 17, 9, 1), "2026-12-17 09:01 lies in the future"},
      {At(2026, 12, 18, 8, 0), At(2026, 12, 18, 9, 0), "2026-12-18 08:00 lies in the future"},
      {At(2026, 3, 29, 2, 30), At(2026, 3, 29, 6, 0),
       "2026-03-29 02:30 does not exist here: the clock skipped it at the change to summer time"},
      // Across the end of summer time: 01:30 to 02:30 is two real hours.
      {At(2026, 10, 25, 1, 30), At(2026, 10, 25, 2, 30), std::nullopt},
  };
  // When the end lies before the start, the end is quoted first. In the future cases the end is
  // quoted when only it is late, and the start when both are. A time in the hour skipped on
  // 2026-03-29 has its own refusal, while the repeated October hour is accepted.
  for (const auto& c : kCases) {
    EXPECT_EQ(PeriodRefusal(c.in, c.out, others, now), c.refusal)
        << c.in.day << " " << c.in.hour << ":" << c.in.minute;
  }
}

// PeriodChange holds the kind, when the change was made, the old start and end, and then the new
// start and end. ChangeText names only the sides that differ and says Minuten neu berechnet when
// none does.
TEST_F(PeriodCorrectionsTest, TextsOfWhatHappenedToAPeriod) {
  using Kind = PeriodChange::Kind;
  const DateTime changed = At(2026, 12, 17, 10, 3);
  // An end on a later day than its start carries its own date, as in 17.12.2026 08:10; an end on
  // the same day shows only the time, and an open end reads offen.
  const struct {
    PeriodChange change;
    const char* text;
  } kCases[] = {
      {{Kind::kChanged, changed, At(2026, 12, 16, 8, 0), At(2026, 12, 17, 8, 10),
        At(2026, 12, 16, 8, 0), At(2026, 12, 16, 17, 5)},
       "korrigiert am 17.12.2026 von der Verwaltung: Gehen 17.12.2026 08:10 → 17:05"},
      {{Kind::kChanged, changed, At(2026, 12, 16, 8, 0), At(2026, 12, 16, 16, 0),
        At(2026, 12, 16, 7, 30), At(2026, 12, 16, 16, 0)},
       "korrigiert am 17.12.2026 von der Verwaltung: Kommen 08:00 → 07:30"},
      {{Kind::kChanged, changed, At(2026, 12, 16, 8, 0), std::nullopt, At(2026, 12, 16, 8, 0),
        At(2026, 12, 16, 16, 0)},
       "korrigiert am 17.12.2026 von der Verwaltung: Gehen offen → 16:00"},
      {{Kind::kChanged, changed, At(2026, 12, 16, 8, 0), At(2026, 12, 16, 16, 0),
        At(2026, 12, 16, 8, 0), At(2026, 12, 16, 16, 0)},
       "korrigiert am 17.12.2026 von der Verwaltung: Minuten neu berechnet"},
      {{Kind::kAdded, changed, std::nullopt, std::nullopt, At(2026, 12, 15, 8, 0),
        At(2026, 12, 15, 12, 0)},
       "hinzugefügt am 17.12.2026 von der Verwaltung: 15.12.2026 Kommen 08:00, Gehen 12:00"},
      {{Kind::kDeleted, changed, At(2026, 12, 14, 22, 0), At(2026, 12, 15, 6, 0), std::nullopt,
        std::nullopt},
       "gelöscht am 17.12.2026 von der Verwaltung: 14.12.2026 Kommen 22:00, Gehen 15.12.2026 "
       "06:00"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ChangeText(c.change), c.text);

  using State = LateLeave::State;
  // LateLeave is given its state, the time of entry, the entered leave time and a reason. The
  // leave time shows a date only when it falls on a later day than in, and only a rejection
  // appends its reason.
  const DateTime in = At(2026, 12, 16, 8, 0);
  EXPECT_EQ(LateLeaveText({State::kPending, changed, At(2026, 12, 16, 17, 5), ""}, in),
            "Gehen 17:05 nachgetragen am 17.12.2026, noch nicht von der Verwaltung bestätigt");
  EXPECT_EQ(LateLeaveText({State::kApproved, changed, At(2026, 12, 17, 1, 0), ""}, in),
            "Gehen 17.12.2026 01:00 nachgetragen am 17.12.2026, von der Verwaltung bestätigt");
  EXPECT_EQ(LateLeaveText({State::kRejected, changed, At(2026, 12, 16, 17, 5), "laut Plan"}, in),
            "Gehen 17:05 nachgetragen am 17.12.2026, von der Verwaltung abgelehnt: laut Plan");
  // Unknown words map to std::nullopt rather than to a default kind or state.
  EXPECT_EQ(ChangeKindOf("update"), Kind::kChanged);
  EXPECT_EQ(ChangeKindOf("deactivate"), std::nullopt);
  EXPECT_EQ(LateLeaveStateOf("rejected"), State::kRejected);
  EXPECT_EQ(LateLeaveStateOf("maybe"), std::nullopt);
}

// A clock-out looks forgotten when the open period began on an earlier calendar day or more than
// 12 hours ago. 23:59 yesterday qualifies, while 00:00 today at 08:10 does not, and 08:29 against
// 20:30 is one minute over the limit.
TEST_F(PeriodCorrectionsTest, ForgottenClockOut) {
  const std::time_t now = LocalTimeOf(At(2026, 12, 17, 8, 10));
  EXPECT_TRUE(ClockOutLooksForgotten(At(2026, 12, 16, 18, 0), now));  // yesterday
  EXPECT_TRUE(ClockOutLooksForgotten(At(2026, 12, 16, 23, 59), now));
  EXPECT_FALSE(ClockOutLooksForgotten(At(2026, 12, 17, 0, 0), now));
  EXPECT_FALSE(ClockOutLooksForgotten(At(2026, 12, 17, 8, 0), now));
  const std::time_t evening = LocalTimeOf(At(2026, 12, 17, 20, 30));
  EXPECT_FALSE(ClockOutLooksForgotten(At(2026, 12, 17, 8, 30), evening));  // exactly 12 hours
  EXPECT_TRUE(ClockOutLooksForgotten(At(2026, 12, 17, 8, 29), evening));

  // Gives the German weekday abbreviation, day and month without the year; the leap day 2024-02-29
  // falls on a Thursday.
  EXPECT_EQ(WeekdayDateTime(At(2026, 12, 16, 18, 0)), "Mi, 16.12. 18:00");
  EXPECT_EQ(WeekdayDateTime(At(2027, 1, 3, 7, 5)), "So, 03.01. 07:05");
  EXPECT_EQ(WeekdayDateTime(At(2024, 2, 29, 12, 0)), "Do, 29.02. 12:00");

  // Either T or a space separates date and time. Seconds are dropped, not rounded, so 17:05:59
  // gives 17:05.
  EXPECT_EQ(ParseLeaveTime("2026-12-16T17:05"), At(2026, 12, 16, 17, 5));
  EXPECT_EQ(ParseLeaveTime("2026-12-16 17:05:59"), At(2026, 12, 16, 17, 5));
  // Refused are a date without a time, dates that do not exist (31 November, 29 February 2026),
  // hour 24, a one-digit minute and the day-first form; 2024-02-29 below is accepted because 2024
  // is a leap year.
  for (const char* bad : {"", "2026-12-16", "2026-11-31T10:00", "2026-02-29T10:00",
                          "2026-12-16T24:00", "2026-12-16T17:5", "16.12.2026 17:05"}) {
    EXPECT_EQ(ParseLeaveTime(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(ParseLeaveTime("2024-02-29T10:00"), At(2024, 2, 29, 10, 0));

  // With in at 2026-12-15 18:00 and now at 2026-12-17 08:10, a leave time must fall on the start
  // day or today, not before in and not after now; in itself is allowed.
  const DateTime in = At(2026, 12, 15, 18, 0);
  const struct {
    DateTime at;
    std::optional<std::string> refusal;
  } kCases[] = {
      {At(2026, 12, 15, 22, 0), std::nullopt},  // the start day
      {At(2026, 12, 17, 2, 0), std::nullopt},   // today
      {At(2026, 12, 15, 18, 0), std::nullopt},
      {At(2026, 12, 15, 17, 59), "Die Zeit liegt vor Ihrem Kommen (Di, 15.12. 18:00)."},
      {At(2026, 12, 16, 2, 0), "Bitte wählen Sie den Tag des Kommens oder heute."},
      {At(2026, 12, 17, 8, 11), "Die Zeit liegt in der Zukunft."},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LeaveTimeRefusal(in, c.at, now), c.refusal) << c.at.day << " " << c.at.hour;
  }
  // At 2026-03-29 09:00 the 29th is today, so the day rule passes, and 02:30 inside the skipped
  // hour gets the summer-time refusal.
  EXPECT_EQ(LeaveTimeRefusal(At(2026, 3, 28, 20, 0), At(2026, 3, 29, 2, 30),
                             LocalTimeOf(At(2026, 3, 29, 9, 0))),
            "Diese Uhrzeit gab es an dem Tag nicht: die Uhr wurde auf Sommerzeit vorgestellt.");
}

}  // namespace
}  // namespace stempeluhr
