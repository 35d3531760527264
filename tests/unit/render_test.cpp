#include "shell/render.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/app_error.h"
#include "shell/line_ends.h"
#include "support/cgi_runner.h"

namespace stempeluhr {
namespace {

using Values = std::vector<std::string>;

// A clock that runs `ahead` seconds before the real one: a test need not
// wait for a file to settle.
TemplateCache::WallClock ClockAhead(time_t ahead) {
  return [ahead] {
    timespec now = TemplateCache::RealTime();
    now.tv_sec += ahead;
    return now;
  };
}

std::string RenderTemplate(const std::string& file_name, const Values& values) {
  TemplateCache fresh;
  return RenderTemplate(fresh, file_name, values);
}

std::string ErrorOf(TemplateCache& cache, const std::string& file_name, const Values& values) {
  try {
    RenderTemplate(cache, file_name, values);
  } catch (const AppError& e) {
    return e.what();
  }
  return "no error";
}

TEST(NormalizeLineEndsTest, EveryLineEndsWithOneLineFeed) {
  static const struct {
    const char* text;
    const char* expected;
  } kCases[] = {
      {"", ""},
      {"A", "A\n"},
      {"A\n", "A\n"},
      {"A\r\n", "A\n"},
      {"A\r", "A\n"},
      {"\n", "\n"},
      {"\r\n", "\n"},
      {"A\n\n", "A\n\n"},
      {"A\r\nB\rC\nD", "A\nB\nC\nD\n"},
      {"A\r\rB", "A\n\nB\n"},
      {"A\n\rB", "A\n\nB\n"},  // LF CR is two line ends
      {"A\r\n\r\nB\r\n", "A\n\nB\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(NormalizeLineEnds(c.text), c.expected);
  }
}

TEST(RenderTemplateTest, FillsTheFileAndNormalisesLineEnds) {
  static const struct {
    const char* content;
    Values values;
    const char* expected;
  } kCases[] = {
      {"A%sB", {"x"}, "AxB\n"},
      {"", {"x"}, ""},
      {"<p>%s</p>\r\n<p>two</p>\r\n", {"x"}, "<p>x</p>\n<p>two</p>\n"},
      {"a\rb\r", {}, "a\nb\n"},
      {"100%% %0:s-%0:s\n", {"x"}, "100% x-x\n"},
      {"%s|%s|%s\n", {"ID1", "ID1", "ID1"}, "ID1|ID1|ID1\n"},
      // A value with line breaks is split like the template text.
      {"[%s]", {"a\r\nb\rc"}, "[a\nb\nc]\n"},
      // The template's own line end comes after the value's.
      {"%s", {"a\r\n"}, "a\n\n"},
      {"%s", {""}, "\n"},
      // Bytes go through unchanged (UTF-8 templates and messages).
      {"Session ung\xC3\xBCltig %s", {"\xE2\x82\xAC"}, "Session ung\xC3\xBCltig \xE2\x82\xAC\n"},
  };
  testing::TempDir dir;
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.content)));
    const std::string file = dir.Write("page.html", c.content);
    EXPECT_EQ(RenderTemplate(file, c.values), c.expected);
  }
}

TEST(RenderTemplateTest, KeepsBytesTheParsersMightStopAt) {
  testing::TempDir dir;
  const std::string content("a\0b%s\n", 6);
  const std::string file = dir.Write("page.html", content);
  EXPECT_EQ(RenderTemplate(file, {"x"}), std::string("a\0bx\n", 5));
}

// A file changed just before it was read is not kept: the next render reads
// it again.
TEST(RenderTemplateTest, FreshlyChangedFileIsReadAgain) {
  testing::TempDir dir;
  TemplateCache cache;
  const std::string file = dir.Write("dialog.html", "one %s");
  EXPECT_EQ(RenderTemplate(cache, file, {"x"}), "one x\n");
  dir.Write("dialog.html", "two %s");
  EXPECT_EQ(RenderTemplate(cache, file, {"x"}), "two x\n");
}

// A settled template is kept and checked with stat() at each render: an
// edit, a replacement and a removal still show at once.
TEST(RenderTemplateTest, KeptTemplateFollowsItsFile) {
  testing::TempDir dir;
  TemplateCache cache(ClockAhead(3));  // every file looks old enough to be kept
  const std::string file = dir.Write("kept.html", "one %s");
  EXPECT_EQ(RenderTemplate(cache, file, {"x"}), "one x\n");
  EXPECT_EQ(RenderTemplate(cache, file, {"y"}), "one y\n");
  dir.Write("kept.html", "two %s");  // rewritten in place, same size
  EXPECT_EQ(RenderTemplate(cache, file, {"x"}), "two x\n");
  const std::string other = dir.Write("other.html", "six %s");
  ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);  // replaced, same size
  EXPECT_EQ(RenderTemplate(cache, file, {"x"}), "six x\n");
  ASSERT_EQ(std::remove(file.c_str()), 0);
  EXPECT_EQ(ErrorOf(cache, file, {"x"}), "Unable to open file \"" + file + "\"");
}

TEST(RenderTemplateTest, LargeFileIsReadWhole) {
  testing::TempDir dir;
  std::string content;
  for (int i = 0; i < 5000; ++i) content += "line " + std::to_string(i) + " %0:s\r\n";
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "line " + std::to_string(i) + " v\n";
  EXPECT_EQ(RenderTemplate(dir.Write("big.html", content), {"v"}), expected);
}

// Templates are opened relative to the working directory, as the web server
// starts the program in the template folder.
class RenderInFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* here = ::getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    old_dir_ = here;
    std::free(here);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(::chdir(old_dir_.c_str()), 0); }

  testing::TempDir dir_;
  std::string old_dir_;
};

TEST_F(RenderInFolderTest, OpensByPlainName) {
  dir_.Write("dialog.html", "<b>%s</b>");
  EXPECT_EQ(RenderTemplate("dialog.html", {"<BR>Hallo"}), "<b><BR>Hallo</b>\n");
}

TEST_F(RenderInFolderTest, MissingOrUnreadableFileFails) {
  TemplateCache cache;
  EXPECT_EQ(ErrorOf(cache, "dialog.html", {"x"}), "Unable to open file \"dialog.html\"");
  ASSERT_EQ(::mkdir("folder.html", 0700), 0);
  EXPECT_EQ(ErrorOf(cache, "folder.html", {}), "Unable to open file \"folder.html\"");
  if (::geteuid() != 0) {  // root reads anything
    dir_.Write("locked.html", "secret");
    ASSERT_EQ(::chmod("locked.html", 0), 0);
    EXPECT_EQ(ErrorOf(cache, "locked.html", {}), "Unable to open file \"locked.html\"");
  }
}

// The error carries the template as the placeholder engine saw it: its lines
// already joined with line feeds.
TEST_F(RenderInFolderTest, TemplateThatDoesNotFitItsValuesFails) {
  TemplateCache cache;
  dir_.Write("two.html", "%s\r\n%s\r\n");
  EXPECT_EQ(ErrorOf(cache, "two.html", {"x"}), "Invalid argument index in format \"%s\n%s\n\"");
  dir_.Write("blank.html", "50% off");
  EXPECT_EQ(ErrorOf(cache, "blank.html", {"x"}), "Invalid format specifier : \"50% off\n\"");
}

}  // namespace
}  // namespace stempeluhr
