// The settings stempeluhr-admin works with. The program's settings file
// (STEMPELUHR_CONFIG, else /etc/stempeluhr/stempeluhr.conf: the file
// stempeluhr.cgi and the mail process read) is the home of every key; the
// operator's file (STEMPELUHR_ADMIN_CONFIG, else
// /etc/stempeluhr/stempeluhr-admin.conf) is laid over it and holds only what
// differs for the operator, its database login. Only its owner may open it,
// so the operator's database password is never where a web worker can read
// it.
#pragma once

#include <sys/types.h>

#include <string>

#include "shell/settings.h"

namespace stempeluhr::admin {

inline constexpr char kDefaultOperatorSettingsPath[] = "/etc/stempeluhr/stempeluhr-admin.conf";

struct SettingsFiles {
  std::string program;
  std::string operator_file;
  // Named by STEMPELUHR_ADMIN_CONFIG: a file that is not there is an error.
  // The default one may be absent: installations from before it name a
  // whole settings file of the operator's through STEMPELUHR_CONFIG.
  bool operator_file_required = false;
};

// The two files from the values of STEMPELUHR_CONFIG and
// STEMPELUHR_ADMIN_CONFIG (null or empty: not set).
SettingsFiles SettingsFilesFromEnvironment(const char* config, const char* admin_config);

// Reads the program's file, then lays the operator's file over it. Throws,
// naming the file: what Settings::Load throws for either; Refusal when the
// operator's file is open to group or others (mode & 077, as ssh refuses a
// private key), belongs to another user than `user` or root, or sets a key
// that is not a db_ setting (each other key has one home, the program's
// file, which the web program reads too: a second value of password_key or
// time_zone for the operator alone would only drift apart from it).
Settings LoadOperatorSettings(const SettingsFiles& files, uid_t user);

}  // namespace stempeluhr::admin
