/*
 * Builds the operator's settings. The program's file is loaded first, then the operator's file.
 * That file must be closed to group and others, owned by the running user or root, and hold only
 * db_ keys before it overrides the program's values.
 */
#include "operator_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "admin_context.h"

namespace stempeluhr::admin {
namespace {

// What the operator's file may set: where and as whom the tool logs in.
constexpr char kOperatorKeyPrefix[] = "db_";

bool Absent(const std::string& path) {
  struct stat info {};
  // Only a missing file counts as absent; a stat failure for another reason, such as no
  // permission, goes on to loading the file.
  return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

std::string Octal(mode_t permissions) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(permissions));
  return text;
}

}  // namespace

SettingsFiles SettingsFilesFromEnvironment(const char* config, const char* admin_config) {
  SettingsFiles files;
  files.program = SettingsPath(config);
  // An empty STEMPELUHR_ADMIN_CONFIG counts as unset: the default path is used, and it may be
  // absent.
  files.operator_file_required = admin_config != nullptr && *admin_config != '\0';
  files.operator_file = files.operator_file_required ? admin_config : kDefaultOperatorSettingsPath;
  return files;
}

Settings LoadOperatorSettings(const SettingsFiles& files, uid_t user) {
  Settings settings = Settings::Load(files.program);
  if (!files.operator_file_required && Absent(files.operator_file)) return settings;

  FileAccess access;
  const Settings layer = Settings::Load(files.operator_file, &access);
  const std::string quoted = "\"" + files.operator_file + "\"";
  // Mode 0640 gives 040 here and is refused; 0600 gives 0.
  if ((access.permissions & 077) != 0) {
    throw Refusal("Settings file " + quoted + " is open to group or others (mode " +
                  Octal(access.permissions) +
                  "); it holds the operator's database password, so only its owner may read "
                  "it: chmod 600 " +
                  quoted);
  }
  if (access.owner != user && access.owner != 0) {
    throw Refusal("Settings file " + quoted + " belongs to user ID " +
                  std::to_string(access.owner) + ", neither root nor the user running the tool (" +
                  std::to_string(user) + "); it holds the operator's database password");
  }
  // A key such as time_zone is refused; the layer overrides the settings only after every key
  // passed.
  for (const std::string& key : layer.Keys()) {
    if (!key.starts_with(kOperatorKeyPrefix)) {
      throw Refusal("Setting \"" + key + "\" in " + quoted +
                    " cannot differ for the operator: only the db_ settings (the database "
                    "login) may; keep it in \"" +
                    files.program + "\" alone");
    }
  }
  settings.Override(layer);
  return settings;
}

}  // namespace stempeluhr::admin
