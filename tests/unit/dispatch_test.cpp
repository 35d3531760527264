// The request path without a database: route and method (Dispatch), and the
// one catch around the whole request (Worker::Serve).
#include "server/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "server/worker.h"
#include "shell/app_error.h"
#include "support/cgi_runner.h"

namespace stempeluhr {
namespace {

// Renders a page and then throws, so the test can show that Worker::Serve sends only the error
// page and none of the rendered text.
Answer RendersThenFails(const RequestContext& context) {
  context.Page("dialog.html", {"half a page"});
  throw AppError("late failure");
}

Answer RendersAPage(const RequestContext& context) {
  return context.Page("dialog.html", {"second"});
}

// Both routes register only a GET handler. The method table in MethodsAreComparedExactly shows how
// requests with other methods are answered.
RouteTable TestRoutes() {
  RouteTable routes;
  routes.Register("fails", {.get = &RendersThenFails});
  routes.Register("twice", {.get = &RendersAPage});
  return routes;
}

class DispatchTest : public ::testing::Test {
 protected:
  // Moves the working directory into the temporary folder that holds dialog.html. The destructor
  // moves it back, so later tests see the directory they started in.
  DispatchTest() {
    templates_.Write("dialog.html", "<p>%s</p>");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(templates_.path());
  }
  ~DispatchTest() override { std::filesystem::current_path(previous_); }

  Answer Get(const std::string& path, const std::string& method = "GET") {
    Request request;
    request.method = method;
    request.path = path;
    return worker_.Serve(request);
  }

  testing::TempDir templates_;
  std::filesystem::path previous_;
  // Declared after templates_ because members are built in declaration order, so the folder exists
  // when Write creates test.conf for the Worker.
  Worker worker_{templates_.Write("test.conf", "home_url = /start\n"), TestRoutes()};
};

TEST_F(DispatchTest, FailureAfterRenderSendsOnlyTheErrorPage) {
  const Answer answer = Get("/fails");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.reason, "Internal Server Error");
  EXPECT_NE(answer.body.find("Error: late failure<br /><br />Trace: "), std::string::npos);
  EXPECT_EQ(answer.body.find("half a page"), std::string::npos);
}

TEST_F(DispatchTest, TheHandlersAnswerIsThePage) {
  EXPECT_EQ(Get("/twice").body, "<p>second</p>\n");
}

TEST_F(DispatchTest, MethodsAreComparedExactly) {
  // Only the five upper-case methods listed get 405. "get" and "PATCH" get 200 with an empty body,
  // so the GET handler runs only for exactly "GET".
  static const struct {
    const char* method;
    int status;
    const char* body;
  } kCases[] = {
      {"POST", 405, kMethodNotAllowedBody},
      {"PUT", 405, kMethodNotAllowedBody},
      {"DELETE", 405, kMethodNotAllowedBody},
      {"HEAD", 405, kMethodNotAllowedBody},
      {"OPTIONS", 405, kMethodNotAllowedBody},
      {"get", 200, ""},
      {"PATCH", 200, ""},
      {"GET", 200, "<p>second</p>\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.method);
    const Answer answer = Get("/twice", c.method);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
  }
}

TEST_F(DispatchTest, UnknownPathIsNotFoundEvenBeforeTheMethod) {
  // The route is looked up before the method, so a POST to an unknown path gives 404, not 405. The
  // page links to home_url from test.conf.
  const Answer answer = Get("/nothing", "POST");
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.reason, "Not Found");
  EXPECT_NE(answer.body.find("<a href=\"/start\">here</a>"), std::string::npos);
}

// A settings file that cannot be read fails the request in the same catch,
// and the next request reads the repaired file.
TEST_F(DispatchTest, SettingsFailureIsTheErrorPageUntilRepaired) {
  // Overwrites the file the worker was built with. The line without "=" makes the settings read
  // fail inside the request.
  templates_.Write("test.conf", "home_url\n");
  const Answer broken = Get("/nothing");
  EXPECT_EQ(broken.status, 500);
  EXPECT_NE(broken.body.find("line 1: expected key = value"), std::string::npos) << broken.body;
  templates_.Write("test.conf", "home_url = /again\n");
  EXPECT_NE(Get("/nothing").body.find("<a href=\"/again\">here</a>"), std::string::npos);
}

}  // namespace
}  // namespace stempeluhr
