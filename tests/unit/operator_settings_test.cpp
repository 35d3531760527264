// The settings of stempeluhr-admin: the program's file with the operator's
// file laid over it. Which value wins, which file a message names, and the
// operator's files that are refused before any value is used.
#include "operator_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

#include "store/db_settings.h"
#include "support/cgi_runner.h"

namespace stempeluhr::admin {
namespace {

using testing::TempDir;

constexpr char kProgramText[] =
    "password_key = web key\ntime_zone = Europe/Berlin\ndb_host = localhost\n"
    "db_user = stempeluhr\ndb_password = web password\ndb_name = stempeluhr\n";
constexpr char kOperatorText[] = "db_user = stempeluhr_admin\ndb_password = operator password\n";

// The message of whatever `run` throws, or "(nothing thrown)".
std::string MessageOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(nothing thrown)";
}

class OperatorSettingsTest : public ::testing::Test {
 protected:
  // The program's file with `program_text`, the operator's with
  // `operator_text` and `mode`; both belong to whoever runs the test.
  SettingsFiles Files(const std::string& program_text = kProgramText,
                      const std::string& operator_text = kOperatorText, mode_t mode = 0600) {
    // A file of an earlier call may be read-only.
    std::filesystem::remove(dir_.path() + "/stempeluhr-admin.conf");
    SettingsFiles files{dir_.Write("stempeluhr.conf", program_text),
                        dir_.Write("stempeluhr-admin.conf", operator_text), true};
    ::chmod(files.operator_file.c_str(), mode);
    return files;
  }

  TempDir dir_;
};

TEST_F(OperatorSettingsTest, OperatorFileReplacesOnlyTheDatabaseLogin) {
  const SettingsFiles files = Files();
  const Settings settings = LoadOperatorSettings(files, ::geteuid());
  const struct {
    const char* key;
    const char* value;
    const std::string& file;
  } kCases[] = {
      {"password_key", "web key", files.program},  // in the program's file only
      {"time_zone", "Europe/Berlin", files.program},
      {"db_host", "localhost", files.program},
      {"db_user", "stempeluhr_admin", files.operator_file},  // set in both
      {"db_password", "operator password", files.operator_file},
      {"session_key", nullptr, files.program},  // in neither: its home is the program's file
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    if (c.value == nullptr) {
      EXPECT_FALSE(settings.Has(c.key));
    } else {
      EXPECT_EQ(settings.Get(c.key), c.value);
    }
    EXPECT_EQ(settings.PathOf(c.key), c.file);
  }
  EXPECT_EQ(settings.path(), files.program);
  const DBSettings db = ReadDatabaseSettings(settings);
  EXPECT_EQ(db.user, "stempeluhr_admin");
  EXPECT_EQ(db.password, "operator password");
  EXPECT_EQ(db.name, "stempeluhr");
}

// A message about a setting names the file its value came from; a missing
// key is missing in the program's file, where every key has its home.
TEST_F(OperatorSettingsTest, MessagesNameTheFileOfTheValue) {
  const struct {
    const char* what;
    std::string program_extra, operator_extra;
    const char* key;
    bool in_operator_file;
    std::string problem;
  } kCases[] = {
      {"bad port in the operator's file", "db_port = 3306\n", "db_port = x\n", "db_port", true,
       "is not a port number (1 to 65535)"},
      {"bad timeout in the program's file", "db_timeout = 0\n", "", "db_timeout", false,
       "is not a number of seconds (1 to 86400)"},
      {"bad host in the operator's file", "", "db_host = db1:99999\n", "db_host", true,
       "names a port that is not a number from 1 to 65535"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const SettingsFiles files =
        Files(kProgramText + c.program_extra, kOperatorText + c.operator_extra);
    const Settings settings = LoadOperatorSettings(files, ::geteuid());
    EXPECT_EQ(MessageOf([&] { ReadDatabaseSettings(settings); }),
              "Setting \"" + std::string(c.key) + "\" in \"" +
                  (c.in_operator_file ? files.operator_file : files.program) + "\" " + c.problem);
  }

  const SettingsFiles files = Files("db_host = h\ndb_user = u\ndb_password = p\n");
  EXPECT_EQ(MessageOf([&] { ReadDatabaseSettings(LoadOperatorSettings(files, ::geteuid())); }),
            "Setting \"db_name\" is missing in \"" + files.program + "\"");
}

// The operator's file holds a database password: like ssh with a private
// key, the tool refuses it when anyone but its owner may open it.
TEST_F(OperatorSettingsTest, OperatorFileOpenToOthersIsRefused) {
  const struct {
    mode_t mode;
    bool accepted;
  } kCases[] = {
      {0600, true},  {0400, true},  {0700, true},  {0640, false}, {0660, false},
      {0620, false}, {0604, false}, {0602, false}, {0610, false}, {0644, false},
  };
  for (const auto& c : kCases) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
    SCOPED_TRACE(mode);
    const SettingsFiles files = Files(kProgramText, kOperatorText, c.mode);
    EXPECT_EQ(MessageOf([&] { LoadOperatorSettings(files, ::geteuid()); }),
              c.accepted ? "(nothing thrown)"
                         : "Settings file \"" + files.operator_file +
                               "\" is open to group or others (mode " + mode +
                               "); it holds the operator's database password, so only its "
                               "owner may read it: chmod 600 \"" +
                               files.operator_file + "\"");
  }
}

// Someone else's private file is as open as a shared one: its owner can
// read the password, or put another login there.
TEST_F(OperatorSettingsTest, OperatorFileOfAnotherUserIsRefused) {
  const SettingsFiles files = Files();
  const uid_t me = ::geteuid();
  if (me == 0) {
    // As root: give the file away, since root's own files are always taken.
    ASSERT_EQ(::chown(files.operator_file.c_str(), 4242, static_cast<gid_t>(-1)), 0);
  }
  const uid_t runner = me == 0 ? 0 : me + 1;  // not the owner
  EXPECT_EQ(MessageOf([&] { LoadOperatorSettings(files, runner); }),
            "Settings file \"" + files.operator_file + "\" belongs to user ID " +
                std::to_string(me == 0 ? 4242 : me) +
                ", neither root nor the user running the tool (" + std::to_string(runner) +
                "); it holds the operator's database password");
}

// Every key but the database login has one home, the program's file: a
// password_key of the operator's alone would be the one rekey tells him to
// change, and the web program would never see it.
TEST_F(OperatorSettingsTest, OperatorFileSetsOnlyTheDatabaseLogin) {
  for (const char* line : {"password_key = other\n", "time_zone = UTC\n", "session_key = s\n"}) {
    SCOPED_TRACE(line);
    const SettingsFiles files = Files(kProgramText, kOperatorText + std::string(line));
    const std::string key(line, std::string_view(line).find(' '));
    EXPECT_EQ(MessageOf([&] { LoadOperatorSettings(files, ::geteuid()); }),
              "Setting \"" + key + "\" in \"" + files.operator_file +
                  "\" cannot differ for the operator: only the db_ settings (the database "
                  "login) may; keep it in \"" +
                  files.program + "\" alone");
  }
}

TEST_F(OperatorSettingsTest, MissingOperatorFile) {
  const std::string absent = dir_.path() + "/absent.conf";
  const struct {
    const char* what;
    bool required;
    std::string message;  // empty: the program's file alone
  } kCases[] = {
      // The default path: an installation without it keeps working.
      {"default, absent", false, ""},
      {"named, absent", true, "Cannot read settings file \"" + absent + "\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    SettingsFiles files = Files();
    files.operator_file = absent;
    files.operator_file_required = c.required;
    if (c.message.empty()) {
      const Settings settings = LoadOperatorSettings(files, ::geteuid());
      EXPECT_EQ(settings.Get("db_user"), "stempeluhr");
      EXPECT_EQ(settings.PathOf("db_user"), files.program);
    } else {
      EXPECT_EQ(MessageOf([&] { LoadOperatorSettings(files, ::geteuid()); }), c.message);
    }
  }
}

TEST(OperatorSettingsFiles, FromTheEnvironment) {
  const struct {
    const char *config, *admin_config;
    SettingsFiles files;
  } kCases[] = {
      {nullptr,
       nullptr,
       {"/etc/stempeluhr/stempeluhr.conf", "/etc/stempeluhr/stempeluhr-admin.conf", false}},
      {"", "", {"/etc/stempeluhr/stempeluhr.conf", "/etc/stempeluhr/stempeluhr-admin.conf", false}},
      {"/srv/s.conf", "/root/admin.conf", {"/srv/s.conf", "/root/admin.conf", true}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.config == nullptr ? "(unset)" : c.config);
    const SettingsFiles files = SettingsFilesFromEnvironment(c.config, c.admin_config);
    EXPECT_EQ(files.program, c.files.program);
    EXPECT_EQ(files.operator_file, c.files.operator_file);
    EXPECT_EQ(files.operator_file_required, c.files.operator_file_required);
  }
}

}  // namespace
}  // namespace stempeluhr::admin
