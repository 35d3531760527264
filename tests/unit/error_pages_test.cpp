/*
 * Checks the fixed HTML error pages. SkeletonPage fills a title, a heading, a message and a tail
 * into one styled skeleton. NotFoundPage and ErrorPage build on it, escape what they insert and
 * end with a line feed. TraceText names where an AppError was raised. The expected pages are
 * spelled out in full, so any change to the markup fails a test.
 */
#include "shell/error_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/app_error.h"
#include "shell/render.h"

namespace stempeluhr {
namespace {

// The skeleton written out once, by hand, so that a change to it shows.
const std::string kHead = "<html><head><title>";
// kHead and kStyle split the skeleton at the title, so an expected page is kHead + title + kStyle
// + heading + the rest.
const std::string kStyle =
    "</title><style>body{margin:0;padding:30px;font:12px/1.5 Helvetica,Arial,Verdana,sans-serif;}"
    "h1{margin:0;font-size:48px;font-weight:normal;line-height:48px;}"
    "strong{display:inline-block;width:65px;}</style></head><body><h1>";

TEST(HtmlTest, FillsTheFourPlacesInOrderWithoutEscaping) {
  // "<b>" and "%s" come out unchanged, showing that SkeletonPage neither escapes nor formats what
  // it inserts.
  EXPECT_EQ(SkeletonPage("T", "H", "<b>M</b>", "%s"),
            kHead + "T" + kStyle + "H</h1><br /><b>M</b>%s</body></html>");
  EXPECT_EQ(SkeletonPage("", "", "", ""), kHead + kStyle + "</h1><br /></body></html>");
}

TEST(NotFoundPageTest, IsTheFixedPageWithTheHomeLink) {
  EXPECT_EQ(NotFoundPage("https://zeit.example.org/index.html"),
            "<html><head><title>Page not found</title><style>body{margin:0;padding:30px;"
            "font:12px/1.5 Helvetica,Arial,Verdana,sans-serif;}h1{margin:0;font-size:48px;"
            "font-weight:normal;line-height:48px;}strong{display:inline-block;width:65px;}"
            "</style></head><body><h1>404 - Page not found</h1><br />Click <a "
            "href=\"https://zeit.example.org/index.html\">here</a> to go to home page ..."
            "</body></html>\n");
}

// The address comes from the settings file; escaping keeps the attribute
// whole whatever it holds.
TEST(NotFoundPageTest, EscapesTheHomeAddress) {
  const std::string page = NotFoundPage("/?a=1&b=\"x\"><script>");
  EXPECT_NE(page.find("<a href=\"/?a=1&amp;b=&quot;x&quot;&gt;&lt;script&gt;\">here</a>"),
            std::string::npos)
      << page;
}

TEST(ErrorPageTest, IsTheFixedPageWithMessageAndTrace) {
  EXPECT_EQ(ErrorPage("Unable to open file \"dialog.html\"", "actions/x.cpp:7 f()<br />"),
            "<html><head><title>Internal server error</title><style>body{margin:0;padding:30px;"
            "font:12px/1.5 Helvetica,Arial,Verdana,sans-serif;}h1{margin:0;font-size:48px;"
            "font-weight:normal;line-height:48px;}strong{display:inline-block;width:65px;}"
            "</style></head><body><h1>500 - Internal server error</h1><br />Error: Unable to "
            "open file &quot;dialog.html&quot;<br /><br />Trace: actions/x.cpp:7 f()<br />"
            "</body></html>\n");
}

// Words such as "@trace" or "@error" inside the message or trace come out literally; nothing in
// the inserted text is replaced.
TEST(ErrorPageTest, InsertedTextsAreNotSearchedForMarkers) {
  static const struct {
    const char* message;
    const char* trace;
    const char* shown;  // what follows "Error: " up to "</body>"
  } kCases[] = {
      {"@trace", "T<br />", "@trace<br /><br />Trace: T<br />"},
      {"@TRACE @Error", "T<br />", "@TRACE @Error<br /><br />Trace: T<br />"},
      {"a", "@error@trace", "a<br /><br />Trace: @error@trace"},
      {"", "", "<br /><br />Trace: "},
      {"x@y", "", "x@y<br /><br />Trace: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    const std::string page = ErrorPage(c.message, c.trace);
    // 7 is the length of "Error: ", so from points at the message's first character.
    const std::size_t from = page.find("Error: ") + 7;
    EXPECT_EQ(page.substr(from, page.find("</body>") - from), c.shown);
  }
}

// Messages carry names, addresses and identifiers that users typed.
TEST(ErrorPageTest, EscapesTheMessage) {
  // Quotes, apostrophes, angle brackets and the ampersand become entities, so no tag from the
  // message reaches the page.
  const std::string page = ErrorPage("Unknown object member: \"<img src=x onerror='1'>&\"", "");
  EXPECT_NE(page.find("Error: Unknown object member: &quot;&lt;img src=x onerror=&#39;1&#39;&gt;"
                      "&amp;&quot;<br />"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<img"), std::string::npos);
}

TEST(ErrorPageTest, LineBreaksInTheMessageBecomeLineFeeds) {
  // A CR LF pair and a lone CR each become one LF.
  const std::string page = ErrorPage("one\r\ntwo\rthree", "");
  EXPECT_NE(page.find("Error: one\ntwo\nthree<br />"), std::string::npos) << page;
  EXPECT_EQ(page.back(), '\n');
}

TEST(TraceTextTest, NamesTheRaisingLocation) {
  const AppError error("boom");
  // The AppError is built on the line above, and TraceText must report that line.
  const int line = __LINE__ - 1;
  const std::string trace = TraceText(error);
  EXPECT_EQ(trace.find("error_pages_test.cpp:" + std::to_string(line) + " "), 0u) << trace;
  EXPECT_NE(trace.find("TestBody"), std::string::npos) << trace;
  EXPECT_EQ(trace.substr(trace.size() - 6), "<br />");
  // The only slash is in the closing "<br />", at size minus 2, so the file is named without any
  // folder.
  EXPECT_EQ(trace.find('/'), trace.size() - 2) << "no folder of the build machine: " << trace;
}

// A failure raised in the program's own sources: the folders up to "src/"
// are left out, and the function signature (templates: "<", ">") is escaped.
TEST(TraceTextTest, ShowsSourceRelativeFileAndEscapesTheFunction) {
  try {
    TemplateCache templates;
    // A template path that does not exist makes RenderTemplate throw, so the trace starts in
    // shell/render.cpp.
    RenderTemplate(templates, "/nonexistent/dialog.html", {});
    FAIL() << "no error";
  } catch (const AppError& e) {
    const std::string trace = TraceText(e);
    EXPECT_EQ(trace.rfind("shell/render.cpp:", 0), 0u) << trace;
    EXPECT_NE(trace.find("RenderTemplate("), std::string::npos) << trace;
    // The angle brackets of the signature are escaped, so the only "<" left is the closing "<br
    // />", six characters from the end.
    EXPECT_EQ(trace.find('<'), trace.size() - 6) << "only the line break is markup: " << trace;
  }
}

}  // namespace
}  // namespace stempeluhr
