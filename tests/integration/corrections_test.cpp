// The office's corrections of recorded times with stempeluhr-admin, against
// a fresh database with the operator user's rights: each command and its
// refusals, the trail the database writes by itself (also for plain SQL),
// the decisions on a "Gehen" entered afterwards, and the erasure of a
// person's values.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "integration/admin_fixture.h"
#include "store/database_error.h"

namespace stempeluhr::testing {
namespace {

// Helpers that read the database directly, so each test can check what an admin command left
// behind, independently of the tool's own output.
class CorrectionsTest : public AdminTest {
 protected:
  // The rows a refused command must leave as they were.
  std::vector<std::vector<std::string>> All() {
    // Starts from the fixture's Snapshot and adds every row of the trail, request and job tables,
    // so a refused command cannot slip a change into any of them unnoticed.
    auto rows = Snapshot();
    for (const char* table : {"change_history", "period_requests", "jobs"}) {
      for (auto& row : db_.Query(std::string("SELECT * FROM `") + table + "`")) {
        rows.push_back(row);
      }
    }
    return rows;
  }

  // The trail as (table, row, action, oldIn, oldOut, oldMins, newIn, newOut,
  // newMins, note) per row.
  std::vector<std::vector<std::string>> Trail() {
    // IFNULL turns missing values into '-' so an insert row shows '-' for all old values and a
    // delete row '-' for all new ones; a NULL note becomes the text 'NULL', which is what plain
    // SQL leaves. Ordering by idhistory gives the order the rows were written.
    return db_.Query(
        "SELECT `tableName`, `rowId`, `action`, IFNULL(`oldIn`, '-'), IFNULL(`oldOut`, '-'), "
        "IFNULL(`oldMins`, '-'), IFNULL(`newIn`, '-'), IFNULL(`newOut`, '-'), "
        "IFNULL(`newMins`, '-'), IFNULL(`note`, 'NULL') FROM `change_history` "
        "ORDER BY `idhistory`");
  }

  // The note a command is expected to write: the command name, " by " and the login name of the
  // user running this test, for example "erase by " plus that name.
  static std::string Note(const std::string& command) {
    return command + " by " + getpwuid(getuid())->pw_name;
  }

  // Returns inTime, outTime (or 'NULL' while the period is open) and mins of one period, or an
  // empty vector once the row is gone, which is how a deletion is checked.
  std::vector<std::string> Period(std::int64_t id) {
    const auto rows = db_.Query(
        "SELECT `inTime`, IFNULL(`outTime`, 'NULL'), `mins` FROM `zeiten` WHERE `idzeiten` = ?",
        {id});
    return rows.empty() ? std::vector<std::string>{} : rows[0];
  }
};

TEST_F(CorrectionsTest, EditAddAndDeleteArePutRightAndRecorded) {
  // An account that has clocked out ("G"), with its last booking at the end of the second period.
  AddUser("Anna", "G", "2026-12-02 16:00:00");
  // 08:00 to 22:10 is 14 h 10 min, so 850 minutes: the long period that the edit below shortens.
  const auto night = AddPeriod(1, "2026-12-01 08:00:00", "2026-12-01 22:10:00", 850);
  const auto second = AddPeriod(1, "2026-12-02 08:00:00", "2026-12-02 16:00:00", 480);

  // Refused, with nothing changed.
  const auto before = All();
  // Each refusal must exit with 1 and carry its message on stderr. The second case fails because
  // moving period 1's end to 09:00 next day would cover period 2, which starts at 08:00.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } kRefusals[] = {
      {{"add-period", "Anna", "--in", "2026-12-01 16:00", "--out", "2026-12-01 23:00"},
       "it overlaps period zeiten 1 (Kommen 2026-12-01 08:00, Gehen 2026-12-01 22:10)"},
      {{"edit-period", "1", "--out", "2026-12-02 09:00"},
       "it overlaps period zeiten 2 (Kommen 2026-12-02 08:00, Gehen 2026-12-02 16:00)"},
      {{"edit-period", "1", "--out", "2026-12-01 07:00"},
       "the end 2026-12-01 07:00 lies before the start 2026-12-01 08:00"},
      {{"add-period", "Anna", "--in", "2099-01-04 08:00", "--out", "2099-01-04 12:00"},
       "2099-01-04 08:00 lies in the future"},
      {{"edit-period", "99", "--in", "2026-12-01 08:00"}, "there is no period zeiten 99"},
      {{"delete-period", "99"}, "there is no period zeiten 99"},
      {{"add-period", "Nobody", "--in", "2026-12-03 08:00", "--out", "2026-12-03 09:00"},
       "there is no account named \"Nobody\""},
  };
  for (const auto& c : kRefusals) {
    const AdminRun run = Admin(c.args);
    // args[0] names the command that failed.
    EXPECT_EQ(run.exit_code, 1) << c.args[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // None of the seven refusals may have touched any snapshot row, including the trail.
  EXPECT_EQ(All(), before);

  // The forgotten "Gehen" put right: mins as the clock computes them.
  AdminRun run = Admin({"edit-period", "1", "--out", "2026-12-01 17:05"});
  // 08:00 to 17:05 is 9 h 05 min, so mins is recomputed as 545 instead of keeping the old 850.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Now: Kommen 2026-12-01 08:00, Gehen 2026-12-01 17:05, 545 minutes"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Period(night), (std::vector<std::string>{"2026-12-01 08:00:00", "2026-12-01 17:05:00",
                                                      "545"}));
  // The last booking of a clocked-out account follows its last period's end.
  run = Admin({"edit-period", std::to_string(second), "--out", "2026-12-02 16:30"});
  // Moving the end of Anna's last period to 16:30 must move the account's LastTime with it.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(db_.Value("SELECT `LastTime` FROM `user` WHERE `iduser` = 1"), "2026-12-02 16:30:00");

  run = Admin({"add-period", "Anna", "--in", "2026-12-03 08:00", "--out", "2026-12-03 12:30"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // In a fresh database the new row gets id 3, the largest one; 08:00 to 12:30 gives 270 minutes.
  const std::int64_t added = std::stoll(db_.Value("SELECT max(`idzeiten`) FROM `zeiten`"));
  EXPECT_EQ(Period(added), (std::vector<std::string>{"2026-12-03 08:00:00", "2026-12-03 12:30:00",
                                                      "270"}));
  // Deletes period 2 after its edit, so the trail's delete row must show the edited values 16:30
  // and 510.
  run = Admin({"delete-period", std::to_string(second)});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Period(second).empty());

  // One row per change, in order. rowId 2 appears twice, first updated and then deleted, and each
  // row's old values are the previous row's new ones.
  const std::vector<std::vector<std::string>> expected = {
      {"zeiten", "1", "update", "2026-12-01 08:00:00", "2026-12-01 22:10:00", "850",
       "2026-12-01 08:00:00", "2026-12-01 17:05:00", "545", Note("edit-period")},
      {"zeiten", "2", "update", "2026-12-02 08:00:00", "2026-12-02 16:00:00", "480",
       "2026-12-02 08:00:00", "2026-12-02 16:30:00", "510", Note("edit-period")},
      {"zeiten", "3", "insert", "-", "-", "-", "2026-12-03 08:00:00", "2026-12-03 12:30:00",
       "270", Note("add-period")},
      {"zeiten", "2", "delete", "2026-12-02 08:00:00", "2026-12-02 16:30:00", "510", "-", "-",
       "-", Note("delete-period")},
  };
  EXPECT_EQ(Trail(), expected);
  // Every row was written by the stempeluhr_admin login; the underscore is escaped because LIKE
  // would otherwise take it as a wildcard.
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `change_history` WHERE `dbUser` NOT LIKE "
                      "'stempeluhr\\_admin@%'"),
            "0");

  // Readable for the office.
  run = Admin({"periods", "Anna", "--month", "2026-12"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The edited period is marked "corrected" in the monthly list.
  EXPECT_NE(run.out.find("zeiten 1  2026-12-01 08:00  2026-12-01 17:05  545      corrected"),
            std::string::npos)
      << run.out;
  // Periods 1 and 3 remain: 545 + 270 = 815 minutes, which is 13:35, or 13,58 hours with a decimal
  // comma.
  EXPECT_NE(run.out.find("Total: 13:35 (13,58 hours)"), std::string::npos) << run.out;
  // The deleted period is still reported, as a separate line.
  EXPECT_NE(run.out.find("Deleted: gelöscht am "), std::string::npos) << run.out;
  run = Admin({"corrections", "Anna", "--month", "2026-12"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Only the changed fields are listed: Kommen stayed the same, so only Gehen and minutes appear.
  EXPECT_NE(run.out.find("changed: Gehen 2026-12-01 22:10 -> 2026-12-01 17:05, min 850 -> 545"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("deleted: Kommen 2026-12-02 08:00, Gehen 2026-12-02 16:30, 510 min"),
            std::string::npos)
      << run.out;
  // Without a name all accounts are searched, and November has no trail rows.
  EXPECT_EQ(Admin({"corrections", "--month", "2026-11"}).out, "No corrections recorded.\n");
}

TEST_F(CorrectionsTest, AnOpenPeriodKeepsTheAccountStateTrue) {
  // Clocked in ("K") at 18:00, matching the open period's start.
  AddUser("Bob", "K", "2026-12-16 18:00:00");
  // Without an end the period stays open, with outTime NULL.
  const auto open = AddPeriod(1, "2026-12-16 18:00:00");
  const auto before = All();
  AdminRun run = Admin({"delete-period", std::to_string(open)});
  EXPECT_EQ(run.exit_code, 1);
  // An open period cannot be deleted, because the account state refers to it.
  EXPECT_NE(run.err.find("the period is open: end it first"), std::string::npos) << run.err;
  EXPECT_EQ(All(), before);

  // A new start is the clock-in time the clock-out counts from.
  run = Admin({"edit-period", std::to_string(open), "--in", "2026-12-16 17:00"});
  // Moving the start of the open period moves LastTime with it while LastIn stays "K".
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(db_.Query("SELECT `LastIn`, `LastTime` FROM `user`")[0],
            (std::vector<std::string>{"K", "2026-12-16 17:00:00"}));
  // An end closes it and clocks the account out then.
  run = Admin({"edit-period", std::to_string(open), "--out", "2026-12-16 21:30"});
  // 17:00 to 21:30 gives 270 minutes, and the account becomes "G" at the new end.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Period(open), (std::vector<std::string>{"2026-12-16 17:00:00", "2026-12-16 21:30:00",
                                                     "270"}));
  EXPECT_EQ(db_.Query("SELECT `LastIn`, `LastTime` FROM `user`")[0],
            (std::vector<std::string>{"G", "2026-12-16 21:30:00"}));
  // One trail row for each of the two edits; the refused delete adds none.
  EXPECT_EQ(Trail().size(), 2u);
}

TEST_F(CorrectionsTest, PlainSqlIsRecordedAndNobodyAltersTheTrail) {
  AddUser("Anna", "G", "2026-12-02 16:00:00");
  const auto period = AddPeriod(1, "2026-12-02 08:00:00", "2026-12-02 16:00:00", 480);
  // A direct login with the operator's settings, bypassing the admin tool, so the trail must come
  // from the database alone.
  Connection operator_login(db_.OperatorSettings());
  // 480 + 600 gives the 1080 the trail must show.
  operator_login.Execute("UPDATE `zeiten` SET `mins` = `mins` + 600 WHERE `idzeiten` = ?",
                         {period});
  // Addresses alone are no change of the times.
  operator_login.Execute("UPDATE `zeiten` SET `ipInTime` = NULL WHERE `idzeiten` = ?", {period});
  // The ipInTime update must add no row. The one row has a NULL note because no command wrote one,
  // and the operator login still matches the stempeluhr_admin pattern ("1").
  const auto trail = db_.Query("SELECT `action`, `oldMins`, `newMins`, IFNULL(`note`, 'NULL'), "
                               "`dbUser` LIKE 'stempeluhr\\_admin@%' FROM `change_history`");
  EXPECT_EQ(trail, (std::vector<std::vector<std::string>>{{"update", "480", "1080", "NULL", "1"}}));

  Connection web_login(db_.AppSettings());
  // Neither login may change, delete or forge trail rows, or drop the trigger that writes them;
  // each attempt must end in DatabaseError.
  for (Connection* login : {&operator_login, &web_login}) {
    for (const char* statement :
         {"UPDATE `change_history` SET `newMins` = 480",
          "DELETE FROM `change_history`",
          "INSERT INTO `change_history` (`changedAt`, `dbUser`, `tableName`, `rowId`, `iduser`, "
          "`action`) VALUES (now(), 'x', 'zeiten', 1, 1, 'update')",
          "DROP TRIGGER `zeiten_history_update`"}) {
      EXPECT_THROW(login->Execute(statement, {}), DatabaseError) << statement;
    }
  }
  // The single row from the plain update survives all eight attempts.
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `change_history`"), "1");

  // Deactivation and reactivation are in the trail too.
  ASSERT_EQ(Admin({"deactivate", "Anna"}).exit_code, 0);
  ASSERT_EQ(Admin({"reactivate", "Anna"}).exit_code, 0);
  // The out columns go from NULL to set on deactivation and back to NULL on reactivation.
  EXPECT_EQ(db_.Query("SELECT `tableName`, `action`, `oldOut` IS NULL, `newOut` IS NULL, `note` "
                      "FROM `change_history` WHERE `tableName` = 'user' ORDER BY `idhistory`"),
            (std::vector<std::vector<std::string>>{
                {"user", "deactivate", "1", "0", Note("deactivate")},
                {"user", "reactivate", "0", "1", Note("reactivate")}}));
}

TEST_F(CorrectionsTest, TheOfficeDecidesOnAGehenEnteredAfterwards) {
  AddUser("Anna", "G", "2026-12-16 17:05:00");
  const auto first = AddPeriod(1, "2026-12-15 08:00:00", "2026-12-15 16:30:00", 510);
  const auto second = AddPeriod(1, "2026-12-16 08:00:00", "2026-12-16 17:05:00", 545);
  // Each request asks for the period's current end, so approving it changes no times.
  for (const auto& [period, in, out] :
       {std::tuple{first, "2026-12-15 08:00:00", "2026-12-15 16:30:00"},
        std::tuple{second, "2026-12-16 08:00:00", "2026-12-16 17:05:00"}}) {
    db_.Execute(
        "INSERT INTO `period_requests` (`idzeiten`, `iduser`, `periodIn`, `requestedOut`, "
        "`requestedAt`, `requestIP`) VALUES (?, 1, ?, ?, now(), '192.0.2.7')",
        {period, in, out});
  }
  AdminRun run = Admin({"requests"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Request 1 is listed with its account, period and times.
  EXPECT_NE(run.out.find("1        Anna     zeiten 1  2026-12-15 08:00  2026-12-15 16:30"),
            std::string::npos)
      << run.out;

  run = Admin({"approve", "1"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // A decided request cannot be decided again, and an unknown id is named in the error.
  EXPECT_EQ(Admin({"approve", "1"}).err, "stempeluhr-admin: request 1 is approved already\n");
  EXPECT_EQ(Admin({"approve", "7"}).err, "stempeluhr-admin: there is no request 7\n");
  // A rejection needs a true end that fits.
  const auto before = All();
  // 07:00 lies before the 08:00 start, so the rejection is refused and nothing changes.
  run = Admin({"reject", "2", "--out", "2026-12-16 07:00"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(All(), before);
  // The rejection sets the true end: 08:00 to 16:00 gives 480 minutes.
  run = Admin({"reject", "2", "--out", "2026-12-16 16:00", "--reason", "laut Dienstplan"});
  ASSERT_EQ(run.exit_code, 0) << run.err;

  // Both requests carry a decider and a time; only the rejection has a reason.
  EXPECT_EQ(db_.Query("SELECT `state`, IFNULL(`reason`, 'NULL'), `decidedBy` <> '', "
                      "`decidedAt` IS NOT NULL FROM `period_requests` ORDER BY `idrequest`"),
            (std::vector<std::vector<std::string>>{{"approved", "NULL", "1", "1"},
                                                   {"rejected", "laut Dienstplan", "1", "1"}}));
  EXPECT_EQ(Period(second), (std::vector<std::string>{"2026-12-16 08:00:00",
                                                       "2026-12-16 16:00:00", "480"}));
  // Only the rejection changed a period, so the trail has exactly one row.
  EXPECT_EQ(Trail(), (std::vector<std::vector<std::string>>{
                         {"zeiten", "2", "update", "2026-12-16 08:00:00", "2026-12-16 17:05:00",
                          "545", "2026-12-16 08:00:00", "2026-12-16 16:00:00", "480",
                          Note("reject")}}));
  // The corrections table records both decisions, with the reason after "rejected: ".
  EXPECT_EQ(db_.Query("SELECT `command`, `newValue` FROM `corrections` WHERE `tableName` = "
                      "'period_requests' ORDER BY `idcorrections`"),
            (std::vector<std::vector<std::string>>{{"approve", "approved"},
                                                   {"reject", "rejected: laut Dienstplan"}}));
  // Once both are decided the list is empty.
  EXPECT_EQ(Admin({"requests"}).out, "No pending requests.\n");
}

TEST_F(CorrectionsTest, EraseRemovesThePersonalValues) {
  const auto carl = AddUser("Carl", "G", "2026-01-05 16:00:00");
  const auto dora = AddUser("Dora", "G", "2026-01-06 16:00:00");
  AddPeriod(carl, "2026-01-05 08:00:00", "2026-01-05 16:00:00", 480);
  AddPeriod(dora, "2026-01-06 08:00:00", "2026-01-06 16:00:00", 480);
  // A queued job with a client address, which the erasure must clear.
  db_.Execute("INSERT INTO `jobs` (`inquirer`, `inqIP`, `inqTime`, `idUser`, `Action`) VALUES "
              "('stempeluhr', '192.0.2.9', now(), ?, 'zeitmail0')",
              {carl});
  // An older correction holding Carl's name and mail, which the erasure must scrub.
  db_.Execute("INSERT INTO `corrections` (`changedAt`, `osUser`, `command`, `tableName`, "
              "`rowId`, `oldValue`, `newValue`) VALUES (now(), 'op', 'add', 'user', ?, NULL, "
              "'Carl <carl@example.org>')",
              {carl});

  // Only a deactivated account, and only with its name typed again.
  const auto before = All();
  // The name typed again is read from standard input.
  AdminRun run = Admin({"erase", "Carl"}, "Carl\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Carl is not deactivated"), std::string::npos) << run.err;
  ASSERT_EQ(Admin({"deactivate", "Carl"}).exit_code, 0);
  ASSERT_EQ(Admin({"deactivate", "Dora"}).exit_code, 0);
  const auto deactivated = All();
  // "carl" in lower case counts as a different name, so the erasure is refused.
  run = Admin({"erase", "Carl", "--keep-times"}, "carl\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("the name typed again differs"), std::string::npos) << run.err;
  EXPECT_EQ(All(), deactivated);
  // Shows that the deactivations themselves did write rows.
  EXPECT_NE(before, deactivated);

  run = Admin({"erase", "Carl", "--keep-times"}, "Carl\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The replacement name is "Gelöscht " followed by the account's id.
  const std::string erased = "Gelöscht " + std::to_string(carl);
  EXPECT_EQ(db_.Query("SELECT `Name`, `MailAdress`, `pwd`, IFNULL(`CreateIP`, 'NULL') "
                      "FROM `user` WHERE `iduser` = ?",
                      {carl})[0],
            (std::vector<std::string>{erased, "", "", "NULL"}));
  // With --keep-times the times and minutes stay while the client address is cleared.
  EXPECT_EQ(db_.Query("SELECT `inTime`, `outTime`, `mins`, IFNULL(`ipInTime`, 'NULL') "
                      "FROM `zeiten` WHERE `iduser` = ?",
                      {carl})[0],
            (std::vector<std::string>{"2026-01-05 08:00:00", "2026-01-05 16:00:00", "480",
                                      "NULL"}));
  // The fixture holds this one job, so Value reads Carl's row.
  EXPECT_EQ(db_.Value("SELECT IFNULL(`inqIP`, 'NULL') FROM `jobs`"), "NULL");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `corrections` WHERE `tableName` = 'user' AND "
                      "`rowId` = ? AND (`oldValue` LIKE '%carl%' OR `newValue` LIKE '%carl%')",
                      {carl}),
            "0");
  EXPECT_EQ(db_.Value("SELECT `newValue` FROM `corrections` WHERE `command` = 'erase'"),
            "name, mail address, password and client addresses erased; times kept as " + erased);
  // With an empty mail address and password the erased account can no longer log in.
  EXPECT_FALSE(LogsIn(erased, "", kPasswordKey));

  // Without --keep-times the account and all its periods are removed.
  run = Admin({"erase", "Dora"}, "Dora\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `user` WHERE `iduser` = ?", {dora}), "0");
  EXPECT_EQ(db_.Value("SELECT COUNT(*) FROM `zeiten` WHERE `iduser` = ?", {dora}), "0");
  // Carl's periods were kept, so the only delete row is Dora's period, noted as the erasure.
  EXPECT_EQ(db_.Value("SELECT `note` FROM `change_history` WHERE `action` = 'delete'"),
            Note("erase"));
}

}  // namespace
}  // namespace stempeluhr::testing
