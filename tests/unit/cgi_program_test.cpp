// The program as a web server runs it: environment, standard input, its own
// template folder as working directory; the answers are checked byte for byte.
#include <gtest/gtest.h>

#include "support/cgi_runner.h"

namespace stempeluhr::testing {
namespace {

// The head shared by the 404 and 500 pages, up to the opening h1. Page puts the title in and
// appends the rest.
constexpr char kPageHead[] =
    "<html><head><title>%TITLE%</title><style>body{margin:0;padding:30px;font:12px/1.5 "
    "Helvetica,Arial,Verdana,sans-serif;}h1{margin:0;font-size:48px;font-weight:normal;"
    "line-height:48px;}strong{display:inline-block;width:65px;}</style></head><body><h1>";

std::string Page(const std::string& title, const std::string& rest) {
  std::string head = kPageHead;
  // Replaces the 7 characters of "%TITLE%", and only its first occurrence.
  head.replace(head.find("%TITLE%"), 7, title);
  return head + rest;
}

// Every answer carries the same headers after its length; the policy names
// the hash of the inline style of kPageHead.
std::string Answer(const std::string& status, const std::string& body) {
  // Content-Length is the body's size in bytes, and text/html is sent even for a plain text body
  // such as the 405. The hash is written out here, so any change to the style in kPageHead means
  // updating it. answer_test computes the same hash from the pages themselves.
  return "Status: " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) +
         "\r\nCache-Control: no-store\r\n"
         "Content-Security-Policy: default-src 'self'; style-src 'self' "
         "'sha256-S/1S/pBeRtrhqG2Rx1h+UMb5jwcrgKrM1meVHd0T9YE='; object-src 'none'; "
         "base-uri 'none'; frame-ancestors 'none'; form-action 'self'\r\n"
         "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n"
         "X-Content-Type-Options: nosniff\r\n\r\n" +
         body;
}

class CgiProgramTest : public ::testing::Test {
 protected:
  // The template writes "%s" and a CRLF, yet the expected bodies end in a bare "\n". The test thus
  // shows what the program writes, not a copy of the file.
  CgiProgramTest() {
    config_ = dir_.Write("stempeluhr.conf",
                         "# test settings\nhome_url = http://example.org/start\n"
                         "session_key = k\n");
    templates_.Write("dialog.html", "<p>%s</p>\r\n");
  }

  CgiOutput Run(Environment env, std::string_view body = "") {
    // Only Run adds the fixture's settings file. Tests that need another file call RunCgi
    // directly.
    env.emplace("STEMPELUHR_CONFIG", config_);
    return RunCgi(env, body, templates_.path());
  }

  TempDir dir_;
  TempDir templates_;
  std::string config_;
};

TEST_F(CgiProgramTest, NotFoundPage) {
  const std::string expected = Answer(
      "404 Not Found",
      Page("Page not found",
           "404 - Page not found</h1><br />Click <a href=\"http://example.org/start\">here</a> "
           "to go to home page ...</body></html>\n"));
  // A different letter case, a trailing slash, an unknown path and no path at all each give the
  // same 404, so routes match only exactly.
  for (const char* path : {"/Settings", "/settings/", "/nothing", ""}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Run({{"REQUEST_METHOD", "GET"}, {"PATH_INFO", path}}).raw, expected);
  }
}

TEST_F(CgiProgramTest, MethodNotAllowed) {
  // A known path with the other method gives 405 with a plain text body, but still with every
  // header.
  const std::string expected =
      Answer("405 Method Not Allowed", "HTTP method not allowed for the requested resource.\n");
  EXPECT_EQ(Run({{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/welcome"}}).raw, expected);
  EXPECT_EQ(Run({{"REQUEST_METHOD", "POST"}, {"PATH_INFO", "/settings"}}).raw, expected);
  EXPECT_EQ(Run({{"REQUEST_METHOD", "POST"}, {"PATH_INFO", "/sysinfo"}}).raw, expected);
}

TEST_F(CgiProgramTest, LowerCaseMethodCallsNoHandler) {
  // Unlike the mismatches above, a method in another letter case is neither refused nor routed. It
  // gets a 200 with an empty body.
  EXPECT_EQ(Run({{"REQUEST_METHOD", "get"}, {"PATH_INFO", "/sysinfo"}}).raw, Answer("200 OK", ""));
}

TEST_F(CgiProgramTest, ErrorPages) {
  // Only the start of the page is fixed. The trace after "Trace: " differs from run to run, so it
  // is left empty here.
  auto error_page = [](const std::string& message, const std::string& trace_start) {
    return Page("Internal server error", "500 - Internal server error</h1><br />Error: " +
                                             message + "<br /><br />Trace: " + trace_start);
  };
  static const struct {
    const char* name;
    Environment env;
    std::string body;
    const char* message;
  } kCases[] = {
      {"missing field",
       {{"REQUEST_METHOD", "POST"},
        {"PATH_INFO", "/welcome"},
        {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
        {"CONTENT_LENGTH", "9"}},
       "passtxt=x",
       "Unknown object member: &quot;usertxt&quot;"},
      {"malformed identifier",
       {{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/settings"}, {"QUERY_STRING", "ID=12000042"}},
       "",
       "&quot;&quot; is an invalid integer"},
      {"letters in identifier",
       {{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/report"}, {"QUERY_STRING", "ID=12ab0042020705"}},
       "",
       "&quot;ab0042&quot; is an invalid integer"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CgiOutput out = Run(c.env, c.body);
    EXPECT_EQ(out.status_line, "Status: 500 Internal Server Error");
    EXPECT_EQ(out.body.rfind(error_page(c.message, ""), 0), 0u) << out.body;
    EXPECT_TRUE(out.body.ends_with("<br /></body></html>\n")) << out.body;
    EXPECT_EQ(out.raw, Answer("500 Internal Server Error", out.body));
  }
}

TEST_F(CgiProgramTest, UnreadableTemplateGivesErrorPage) {
  // The program runs in the templates folder, so the missing file is named only as "dialog.html"
  // in the message.
  std::remove((templates_.path() + "/dialog.html").c_str());
  const CgiOutput out = Run({{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/sysinfo"}});
  EXPECT_EQ(out.status, 500);
  EXPECT_NE(out.body.find("Error: Unable to open file &quot;dialog.html&quot;<br />"),
            std::string::npos)
      << out.body;
}

TEST_F(CgiProgramTest, SysinfoShowsTheServerVariablesEscaped) {
  const CgiOutput out = Run({{"REQUEST_METHOD", "GET"},
                             {"PATH_INFO", "/sysinfo"},
                             {"SERVER_ADDR", "127.0.0.1"},
                             {"SERVER_SOFTWARE", "lighttpd/1.4"},
                             {"SERVER_NAME", "<script>alert('x')</script>"},
                             {"GATEWAY_INTERFACE", "CGI/1.1"},
                             {"SERVER_PROTOCOL", "HTTP/1.1"},
                             {"SERVER_PORT", "8080"}});
  // The labels come in a fixed order and are joined by "<BR>". In SERVER_NAME, "<", ">" and "'"
  // come out as entities, so the injected script stays text.
  EXPECT_EQ(out.raw,
            Answer("200 OK",
                   "<p>SERVER_ADDR: 127.0.0.1<BR>SERVER_SOFTWARE: lighttpd/1.4<BR>SERVER_NAME: "
                   "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;<BR>GATEWAY_INTERFACE: CGI/1.1"
                   "<BR>SERVER_PROTOCOL: HTTP/1.1<BR>SERVER_PORT: 8080</p>\n"));
}

TEST_F(CgiProgramTest, SysinfoWithoutVariablesShowsTheLabels) {
  const CgiOutput unset = Run({{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/sysinfo"}});
  EXPECT_EQ(unset.body,
            "<p>SERVER_ADDR: <BR>SERVER_SOFTWARE: <BR>SERVER_NAME: <BR>GATEWAY_INTERFACE: "
            "<BR>SERVER_PROTOCOL: <BR>SERVER_PORT: </p>\n");
  const CgiOutput empty = Run(
      {{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/sysinfo"}, {"SERVER_NAME", ""}});
  // A variable set to an empty string shows the same as one not set at all.
  EXPECT_EQ(empty.body, unset.body);
}

TEST_F(CgiProgramTest, SettingsProblemsNameTheFileOrKeyNeverAValue) {
  const std::string missing = dir_.path() + "/absent.conf";
  // RunCgi is called directly so that no valid settings file is added. The message names the
  // missing path, escaped in quotes.
  CgiOutput out = RunCgi({{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/nothing"},
                          {"STEMPELUHR_CONFIG", missing}},
                         "", templates_.path());
  EXPECT_EQ(out.status, 500);
  EXPECT_NE(out.body.find("Error: Cannot read settings file &quot;" + missing + "&quot;"),
            std::string::npos);

  const std::string no_home = dir_.Write("nohome.conf", "db_password = secret-value\n");
  out = RunCgi({{"REQUEST_METHOD", "GET"}, {"PATH_INFO", "/nothing"},
                {"STEMPELUHR_CONFIG", no_home}},
               "", templates_.path());
  EXPECT_EQ(out.status, 500);
  EXPECT_NE(out.body.find("Setting &quot;home_url&quot; is missing"), std::string::npos);
  // The only value in this file is db_password, and it must not reach the error page, which names
  // just the missing key.
  EXPECT_EQ(out.body.find("secret-value"), std::string::npos);
}

// /nothing would otherwise give 404 and /sysinfo would give 200, so the 400 or 413 shows the
// request was refused before any route was looked up.
TEST_F(CgiProgramTest, UnreadableRequestsAreRefusedBeforeRouting) {
  static const struct {
    const char* name;
    Environment env;
    std::string body;
    int status;
  } kCases[] = {
      {"no method", {{"PATH_INFO", "/sysinfo"}}, "", 400},
      {"short body",
       {{"REQUEST_METHOD", "POST"}, {"PATH_INFO", "/nothing"},
        {"CONTENT_TYPE", "application/x-www-form-urlencoded"}, {"CONTENT_LENGTH", "100"}},
       "usertxt=a",
       400},
      {"body over 1 MiB",
       {{"REQUEST_METHOD", "POST"}, {"PATH_INFO", "/nothing"},
        {"CONTENT_TYPE", "application/x-www-form-urlencoded"}, {"CONTENT_LENGTH", "1048577"}},
       std::string(1048577, 'a'),
       413},
      {"broken multipart",
       {{"REQUEST_METHOD", "POST"}, {"PATH_INFO", "/nothing"},
        {"CONTENT_TYPE", "multipart/form-data; boundary=XX"}, {"CONTENT_LENGTH", "5"}},
       "hello",
       400},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const CgiOutput out = Run(c.env, c.body);
    EXPECT_EQ(out.status, c.status);
    // A refusal carries the headers of every answer too.
    EXPECT_EQ(out.raw,
              Answer(out.status_line.substr(std::string_view("Status: ").size()), out.body));
  }
}

}  // namespace
}  // namespace stempeluhr::testing
