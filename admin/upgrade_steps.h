// The schema upgrade steps of sql/upgrades/ (NNNN-name.sql, step NNNN brings
// a database to version NNNN), built into the tool from those files at build
// time, so that the tool needs no files of its own at run time and can never
// run steps of another build. In order of version, numbered 1, 2, 3, ...
#pragma once

#include <span>
#include <string_view>

namespace stempeluhr::admin {

struct UpgradeStep {
  int version;
  std::string_view name;  // the file's name without ".sql": "0002-jobs-mail-columns"
  std::string_view sql;   // its text, as plain SQL statements (sql_script.h)
};

std::span<const UpgradeStep> UpgradeSteps();

}  // namespace stempeluhr::admin
