/*
 * Writes one row of `corrections` per change, with the database's now() as its time, and works out
 * the operating-system user name that callers pass in as os_user.
 */
#include "corrections.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace stempeluhr::admin {
namespace {

constexpr char kInsertCorrection[] =
    "INSERT INTO `corrections` (`changedAt`, `osUser`, `command`, `tableName`, `rowId`, "
    "`oldValue`, `newValue`) VALUES (now(), ?, ?, ?, ?, ?, ?)";

// An absent old or new value is passed as std::monostate rather than as an empty string, so the
// row keeps it apart from "".
Param Optional(const std::optional<std::string>& value) {
  if (!value) return std::monostate{};
  return *value;
}

}  // namespace

void RecordCorrection(Connection& connection, const std::string& os_user,
                      const Correction& correction) {
  connection.Execute(kInsertCorrection,
                     {os_user, correction.command, correction.table, correction.row,
                      Optional(correction.old_value), Optional(correction.new_value)});
}

std::string OperatingSystemUser() {
  const uid_t uid = getuid();
  // The numeric user ID stands as the name when getpwuid_r finds no entry or fails.
  std::string name = std::to_string(uid);
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    name = found->pw_name;
  }
  const char* sudo_user = std::getenv("SUDO_USER");
  if (uid == 0 && sudo_user != nullptr && *sudo_user != '\0') {
    name += " (sudo by " + std::string(sudo_user) + ")";
  }
  return name.substr(0, 100);
}

}  // namespace stempeluhr::admin
