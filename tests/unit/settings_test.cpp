// The settings reader: what it takes from a file, and the files it refuses
// without reading them (devices, FIFOs, anything larger than 1 MiB). Every
// message names the file, never a value.
#include "shell/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "support/cgi_runner.h"
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::AppErrorMessage;
using testing::TempDir;

// The message of Settings::Load(path), or "(no AppError)". A reader that
// waits on a FIFO is released by opening and closing its other end, so a
// hanging reader fails the test instead of stopping the run.
std::string LoadMessage(const std::string& path) {
  auto load = std::async(std::launch::async,
                         [path] { return AppErrorMessage([&] { Settings::Load(path); }); });
  if (load.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    return "(hangs) " + load.get();
  }
  return load.get();
}

TEST(SettingsTest, ReadsKeysAndValuesOfARegularFile) {
  TempDir dir;
  const std::string path =
      dir.Write("ok.conf", "# comment\n\n  db_host = localhost \r\nsession_key=a=b\nempty =\n");
  const Settings settings = Settings::Load(path);
  EXPECT_EQ(settings.Get("db_host"), "localhost");
  EXPECT_EQ(settings.Get("session_key"), "a=b");
  EXPECT_EQ(settings.Get("empty"), "");
  EXPECT_EQ(settings.GetOr("db_port", "3306"), "3306");
  EXPECT_EQ(AppErrorMessage([&] { settings.Get("password_key"); }),
            "Setting \"password_key\" is missing in \"" + path + "\"");
}

TEST(SettingsTest, FileOfAtMostOneMebibyte) {
  TempDir dir;
  std::string text = "home_url = x\n";
  text += std::string(kMaxSettingsBytes - text.size() - 1, '#') + "\n";
  ASSERT_EQ(text.size(), kMaxSettingsBytes);
  EXPECT_EQ(Settings::Load(dir.Write("limit.conf", text)).Get("home_url"), "x");

  const std::string larger = dir.Write("larger.conf", text + "\n");
  EXPECT_EQ(LoadMessage(larger), "Settings file \"" + larger + "\" is larger than 1 MiB");
}

TEST(SettingsTest, RefusesWhatIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo.conf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = dir.path() + "/absent.conf";
  const struct {
    const char* what;
    std::string path;
    std::string message;
  } kCases[] = {
      {"FIFO without a writer", fifo, "Settings file \"" + fifo + "\" is not a regular file"},
      {"endless device", "/dev/zero", "Settings file \"/dev/zero\" is not a regular file"},
      {"directory", dir.path(), "Settings file \"" + dir.path() + "\" is not a regular file"},
      {"missing", missing, "Cannot read settings file \"" + missing + "\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LoadMessage(c.path), c.message);
  }
}

TEST(SettingsTest, MalformedLineNamesFileAndLineNotTheValue) {
  EXPECT_EQ(AppErrorMessage([] { Settings::Parse("a = 1\nsecret-value\n", "x.conf"); }),
            "Settings file \"x.conf\", line 2: expected key = value");
}

TEST(SettingsTest, NumberIsPlainDigitsWithinItsRange) {
  // One rule for every number key: the fallback when the key is missing or
  // empty, else decimal digits from min to max and nothing around them.
  constexpr char kRefused[] = "Setting \"n\" in \"/etc/s.conf\" is not a port number (1 to 65535)";
  const struct {
    const char* line;  // "" for a file without the key
    long long number;  // when accepted
    const char* message;
  } kCases[] = {
      {"", 7, nullptr},
      {"n =", 7, nullptr},
      {"n = 1", 1, nullptr},
      {"n = 3306", 3306, nullptr},
      {"n = 65535", 65535, nullptr},
      {"n = 03306", 3306, nullptr},
      {"n = 0", 0, kRefused},
      {"n = 65536", 0, kRefused},
      {"n = 70000", 0, kRefused},
      {"n = -1", 0, kRefused},
      {"n = +1", 0, kRefused},
      {"n = 3306abc", 0, kRefused},
      {"n = 33 06", 0, kRefused},
      {"n = 0x10", 0, kRefused},
      {"n = 1.0", 0, kRefused},
      {"n = 99999999999999999999", 0, kRefused},
      {"n = \"3306\"", 0, kRefused},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const Settings settings = Settings::Parse(c.line, "/etc/s.conf");
    long long number = -1;
    EXPECT_EQ(AppErrorMessage([&] { number = settings.Number("n", 1, 65535, 7, "a port number"); }),
              c.message ? c.message : "(no AppError)");
    if (c.message == nullptr) {
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST(SettingsTest, SettingErrorNamesKeyAndFile) {
  const Settings settings = Settings::Parse("k = secret\n", "/etc/s.conf");
  EXPECT_STREQ(SettingError(settings, "k", "must be on or off").what(),
               "Setting \"k\" in \"/etc/s.conf\" must be on or off");
}

}  // namespace
}  // namespace stempeluhr
