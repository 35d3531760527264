// Rows of the `jobs` table for the mail process's tests: a job as the web
// program writes it, and the state the mail process leaves it in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_database.h"

namespace stempeluhr::testing {

// A due job of `action` ("regmail", "zeitmail1", ...) for `user`; its number.
inline std::int64_t AddJob(TestDatabase& db, std::int64_t user, const std::string& action) {
  db.Execute(
      "INSERT INTO `jobs` (`inquirer`, `inqIP`, `inqTime`, `idUser`, `Action`, `Intervall`) "
      "VALUES ('stempeluhr', '127.0.0.1', now(), ?, ?, 0)",
      {user, action});
  return std::stoll(db.Value("SELECT max(`idjobs`) FROM `jobs`"));
}

// sentTime and failedTime as "set" or "NULL", attempts, lastError.
inline std::vector<std::string> JobState(TestDatabase& db, std::int64_t job) {
  return db.Query(
      "SELECT IF(`sentTime` IS NULL, 'NULL', 'set'), IF(`failedTime` IS NULL, 'NULL', 'set'), "
      "`attempts`, IFNULL(`lastError`, 'NULL') FROM `jobs` WHERE `idjobs` = ?",
      {job})[0];
}

}  // namespace stempeluhr::testing
