// The export's files: new ones for their owner alone, an existing one only
// replaced when asked for, never anything through a symbolic link, and no
// half export left behind.
#include "output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "admin_context.h"
#include "support/cgi_runner.h"
#include "support/child_process.h"

namespace stempeluhr::admin {
namespace {

using testing::FileText;
using testing::TempDir;

enum class AtPath { kNothing, kFile, kLinkToFile, kDanglingLink, kFifo, kDirectory };

// What stands at dir/out.csv before the export; dir/target.csv is where the
// links point.
void Prepare(const TempDir& dir, AtPath at_path) {
  const std::string path = dir.path() + "/out.csv";
  const std::string target = dir.path() + "/target.csv";
  switch (at_path) {
    case AtPath::kNothing:
      break;
    case AtPath::kFile:
      dir.Write("out.csv", "old");
      chmod(path.c_str(), 0644);
      break;
    case AtPath::kLinkToFile:
      dir.Write("target.csv", "someone else's");
      symlink(target.c_str(), path.c_str());
      break;
    case AtPath::kDanglingLink:
      symlink(target.c_str(), path.c_str());
      break;
    case AtPath::kFifo:
      mkfifo(path.c_str(), 0644);
      break;
    case AtPath::kDirectory:
      mkdir(path.c_str(), 0755);
      break;
  }
}

std::optional<std::string> RefusalOf(const std::string& path, ExistingFile existing) {
  try {
    OutputFile file(path, existing);
    file.Write("new");
    file.Keep();
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  return std::nullopt;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

TEST(OutputFileTest, CreatesRefusesOrReplaces) {
  const struct {
    AtPath at_path;
    ExistingFile existing;
    const char* refusal;  // after the quoted path; nullptr: written
  } kCases[] = {
      {AtPath::kNothing, ExistingFile::kRefuse, nullptr},
      {AtPath::kNothing, ExistingFile::kReplace, nullptr},
      {AtPath::kFile, ExistingFile::kRefuse, " exists already; give --force to replace it"},
      {AtPath::kFile, ExistingFile::kReplace, nullptr},
      {AtPath::kLinkToFile, ExistingFile::kRefuse,
       " is a symbolic link; the export is never written through a link"},
      {AtPath::kLinkToFile, ExistingFile::kReplace,
       " is a symbolic link; the export is never written through a link"},
      {AtPath::kDanglingLink, ExistingFile::kRefuse,
       " is a symbolic link; the export is never written through a link"},
      {AtPath::kDanglingLink, ExistingFile::kReplace,
       " is a symbolic link; the export is never written through a link"},
      {AtPath::kFifo, ExistingFile::kRefuse, " exists already; give --force to replace it"},
      // Refused at once: opening it does not wait for a reader.
      {AtPath::kFifo, ExistingFile::kReplace,
       " is not a regular file; --force replaces only regular files"},
      {AtPath::kDirectory, ExistingFile::kReplace, ": Is a directory"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(static_cast<int>(c.at_path)) +
                 (c.existing == ExistingFile::kReplace ? " replace" : " refuse"));
    TempDir dir;
    Prepare(dir, c.at_path);
    const std::string path = dir.path() + "/out.csv";
    const std::string target = dir.path() + "/target.csv";
    const auto before = std::filesystem::symlink_status(path).type();
    const std::string target_before = FileText(target);

    const auto refusal = RefusalOf(path, c.existing);
    if (c.refusal == nullptr) {
      EXPECT_EQ(refusal, std::nullopt);
      EXPECT_EQ(FileText(path), "new");
      EXPECT_EQ(ModeOf(path), 0600u);  // a replaced file is no longer readable by others
      continue;
    }
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->ends_with(c.refusal)) << *refusal;
    EXPECT_NE(refusal->find("\"" + path + "\""), std::string::npos) << *refusal;
    // Nothing changed: neither the thing at the path nor where a link points.
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
    EXPECT_EQ(FileText(target), target_before);
    EXPECT_EQ(access(target.c_str(), F_OK) == 0, !target_before.empty());
    if (c.at_path == AtPath::kFile) {
      EXPECT_EQ(FileText(path), "old");
      EXPECT_EQ(ModeOf(path), 0644u);
    }
  }
}

// An export that fails after its first file was opened leaves no new file
// behind; an existing file it replaces stays.
TEST(OutputFileTest, WithoutKeepACreatedFileGoesAway) {
  TempDir dir;
  const std::string created = dir.path() + "/new.csv";
  const std::string replaced = dir.Write("old.csv", "old");
  {
    OutputFile first(created, ExistingFile::kReplace);
    OutputFile second(replaced, ExistingFile::kReplace);
    first.Write("new");
    EXPECT_EQ(FileText(created), "new");
  }
  EXPECT_NE(access(created.c_str(), F_OK), 0);
  EXPECT_EQ(FileText(replaced), "old");  // opened, never written
  {
    OutputFile kept(created, ExistingFile::kRefuse);
    kept.Write("kept");
    kept.Keep();
  }
  EXPECT_EQ(FileText(created), "kept");
}

}  // namespace
}  // namespace stempeluhr::admin
