// stempeluhr-admin resend: a failed or sent mail job made pending again,
// with the operator user's rights as deployed (sql/grants.sql), recorded in
// `corrections`; a pending or unknown job is refused and left alone.
#include <gtest/gtest.h>

#include "integration/admin_fixture.h"

namespace stempeluhr::testing {
namespace {

// Builds on AdminTest, whose Admin() runs the admin command and whose Corrections() reads the
// `corrections` rows. It adds helpers to seed a job and to read back its delivery columns.
class JobResendTest : public AdminTest {
 protected:
  // A job row as the mail process leaves it.
  std::int64_t AddJob(const std::string& sent, const std::string& failed, int attempts,
                      const std::string& error) {
    // An empty string is stored as SQL NULL (Param{}), so passing "" for both sent and failed
    // gives a row that is neither sent nor failed. Every job here is a regmail for user 5.
    db_.Execute(
        "INSERT INTO `jobs` (`inquirer`, `inqIP`, `inqTime`, `idUser`, `Action`, `sentTime`, "
        "`failedTime`, `attempts`, `nextTry`, `lastError`) "
        "VALUES ('stempeluhr', '192.0.2.1', '2026-12-01 08:00:00', 5, 'regmail', ?, ?, ?, "
        "'2026-12-01 09:00:00', ?)",
        {sent.empty() ? Param{} : Param{sent}, failed.empty() ? Param{} : Param{failed},
         std::int64_t{attempts}, error.empty() ? Param{} : Param{error}});
    // The new id is read back as the largest idjobs, which holds while jobs are inserted one at a
    // time on this fixture's database.
    return std::stoll(db_.Value("SELECT max(`idjobs`) FROM `jobs`"));
  }

  // sentTime, failedTime, attempts, nextTry, lastError of job `id`.
  std::vector<std::string> State(std::int64_t id) {
    // IFNULL turns NULL into the text 'NULL', so a state compares as plain strings. The [0]
    // requires the job to exist.
    return db_.Query(
        "SELECT IFNULL(`sentTime`, 'NULL'), IFNULL(`failedTime`, 'NULL'), `attempts`, "
        "IFNULL(`nextTry`, 'NULL'), IFNULL(`lastError`, 'NULL') FROM `jobs` WHERE `idjobs` = ?",
        {id})[0];
  }
};

TEST_F(JobResendTest, FailedAndSentJobsArePendingAgainAndRecorded) {
  const std::int64_t failed =
      AddJob("", "2026-12-01 09:00:00", 10, "gave up after 10 attempts: SMTP 451");
  const std::int64_t sent = AddJob("2026-12-01 08:01:00", "", 1, "");
  // The state of a job made pending again: no sent or failed time, attempts back to 0, no next try
  // and no last error.
  const std::vector<std::string> pending = {"NULL", "NULL", "0", "NULL", "NULL"};

  // The output first reports the job's previous state, then confirms that it is pending again.
  AdminRun run = Admin({"resend", std::to_string(failed)});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Job " + std::to_string(failed) +
                         " (regmail, user 5): failed 2026-12-01 09:00: gave up after 10 "
                         "attempts: SMTP 451\nJob " +
                         std::to_string(failed) +
                         " (regmail, user 5) is pending again; the mail process sends it at its "
                         "next pass.\n");
  EXPECT_EQ(State(failed), pending);
  run = Admin({"resend", std::to_string(sent)});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(State(sent), pending);

  // There is one corrections row per resend, in run order. The old state is "failed" or "sent"
  // with its time to the minute, and the new state is "pending".
  EXPECT_EQ(Corrections(),
            (std::vector<std::vector<std::string>>{
                {"resend", "jobs", std::to_string(failed),
                 "failed 2026-12-01 09:00: gave up after 10 attempts: SMTP 451", "pending", "1",
                 "1"},
                {"resend", "jobs", std::to_string(sent), "sent 2026-12-01 08:01", "pending", "1",
                 "1"}}));
}

TEST_F(JobResendTest, RefusesPendingAndUnknownJobs) {
  // With neither a sent nor a failed time the job counts as pending, and its 2 attempts appear in
  // the refusal.
  const std::int64_t pending = AddJob("", "", 2, "SMTP 451");
  const auto before = State(pending);
  const struct {
    std::string job;
    std::string message;
  } kCases[] = {
      {std::to_string(pending),
       "stempeluhr-admin: Job " + std::to_string(pending) +
           " (regmail, user 5) is pending already (2 attempts); the mail process sends it when "
           "it is due\n"},
      {"999", "stempeluhr-admin: there is no job 999\n"},
  };
  for (const auto& c : kCases) {
    const AdminRun run = Admin({"resend", c.job});
    // Both refusals exit with 1 and write their message to standard error.
    EXPECT_EQ(run.exit_code, 1) << c.job;
    EXPECT_EQ(run.err, c.message);
  }
  // A refusal leaves both the job row and the corrections table unchanged.
  EXPECT_EQ(State(pending), before);
  EXPECT_TRUE(Corrections().empty());
}

}  // namespace
}  // namespace stempeluhr::testing
