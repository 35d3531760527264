#include "shell/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shell/app_error.h"
#include "store/database.h"
#include "support/cgi_runner.h"

namespace stempeluhr {
namespace {

class RendersThenFails : public Action {
 public:
  using Action::Action;
  void Get() override {
    Render("dialog.html", {"half a page"});
    throw AppError("late failure");
  }
};

class RendersTwice : public Action {
 public:
  using Action::Action;
  void Get() override {
    Render("redo.html", {"first"});
    Render("dialog.html", {"second"});
  }
};

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    routes_.Register<RendersThenFails>("fails");
    routes_.Register<RendersTwice>("twice");
    templates_.Write("dialog.html", "<p>%s</p>");
    templates_.Write("redo.html", "<i>%s</i>");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(templates_.path());
  }
  ~DispatchTest() override { std::filesystem::current_path(previous_); }

  Answer Get(const std::string& path, const std::string& method = "GET") {
    Request request;
    request.method = method;
    request.path = path;
    return Dispatch(request, settings_, routes_, database_);
  }

  testing::TempDir templates_;
  std::filesystem::path previous_;
  RouteTable routes_;
  Settings settings_ = Settings::Parse("home_url = /start\n", "test.conf");
  Database database_{settings_};
};

TEST_F(DispatchTest, FailureAfterRenderSendsOnlyTheErrorPage) {
  const Answer answer = Get("/fails");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.reason, "Internal Server Error");
  EXPECT_NE(answer.body.find("Error: late failure<br /><br />Trace: "), std::string::npos);
  EXPECT_EQ(answer.body.find("half a page"), std::string::npos);
}

TEST_F(DispatchTest, LastRenderDecidesThePage) {
  EXPECT_EQ(Get("/twice").body, "<p>second</p>\n");
}

TEST_F(DispatchTest, MethodsAreComparedExactly) {
  static const struct {
    const char* method;
    int status;
    const char* body;
  } kCases[] = {
      {"POST", 405, kMethodNotAllowedBody},   {"PUT", 405, kMethodNotAllowedBody},
      {"DELETE", 405, kMethodNotAllowedBody}, {"HEAD", 405, kMethodNotAllowedBody},
      {"OPTIONS", 405, kMethodNotAllowedBody}, {"get", 200, ""},
      {"PATCH", 200, ""},                      {"GET", 200, "<p>second</p>\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.method);
    const Answer answer = Get("/twice", c.method);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
  }
}

TEST_F(DispatchTest, UnknownPathIsNotFoundEvenBeforeTheMethod) {
  const Answer answer = Get("/nothing", "POST");
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.reason, "Not Found");
  EXPECT_NE(answer.body.find("<a href=\"/start\">here</a>"), std::string::npos);
}

}  // namespace
}  // namespace stempeluhr
