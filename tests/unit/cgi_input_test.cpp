/*
 * Checks ReadRequest, which turns CGI variables and a body reader into either a Request or an
 * Answer that refuses the request. FakeStdin hands out the body in pieces of at most 4096 bytes
 * and counts what was taken. The fixture makes a new FakeStdin on each Read, so taken() always
 * describes the latest call. The tests cover query parameters, the method as sent, urlencoded and
 * multipart forms, the Content-Length rules and limit, and the 400 or 413 refusals with their
 * error pages.
 */
#include "shell/cgi_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::Members;
using testing::MembersOf;

// Standard input as a string, handed out a few bytes per read as a pipe
// would; counts the bytes taken so a test can tell whether the body was read.
class FakeStdin {
 public:
  explicit FakeStdin(std::string data) : data_(std::move(data)) {}

  ReadBody Reader() {
    return [this](char* buffer, std::size_t size) {
      // Each read gives at most the requested size, what is left and 4096 bytes. A 1 MiB body
      // therefore needs 256 reads, and once everything is taken the count is 0 and nothing is
      // copied.
      std::size_t count = std::min({size, data_.size() - taken_, std::size_t{4096}});
      std::memcpy(buffer, data_.data() + taken_, count);
      taken_ += count;
      return count;
    };
  }
  std::size_t taken() const { return taken_; }

 private:
  std::string data_;
  std::size_t taken_ = 0;
};

class CgiInputTest : public ::testing::Test {
 protected:
  RequestOrAnswer Read(CgiVariables env, std::string body = "") {
    // The reader's lambda points into this FakeStdin. Keeping it as a member keeps it alive
    // through ReadRequest and lets the test read taken() afterwards.
    stdin_ = std::make_unique<FakeStdin>(std::move(body));
    return ReadRequest(std::move(env), stdin_->Reader());
  }

  // A request that must be readable; fails the test otherwise.
  Request ReadOk(CgiVariables env, std::string body = "") {
    RequestOrAnswer result = Read(std::move(env), std::move(body));
    // ADD_FAILURE rather than an assertion, because this helper returns a value. The empty Request
    // lets the test go on and report its own failed expectations.
    if (auto* answer = std::get_if<Answer>(&result)) {
      ADD_FAILURE() << "refused with " << answer->status << ": " << answer->body;
      return Request();
    }
    return std::get<Request>(std::move(result));
  }

  static CgiVariables Post(std::string content_type, std::string content_length) {
    return {{"REQUEST_METHOD", "POST"},
            {"PATH_INFO", "/welcome"},
            {"CONTENT_TYPE", std::move(content_type)},
            {"CONTENT_LENGTH", std::move(content_length)}};
  }

  std::unique_ptr<FakeStdin> stdin_;
};

TEST_F(CgiInputTest, GetRequestKeepsMethodPathParamsAndEveryVariable) {
  // The query string repeats ID, and both values must come back in their order. The Content-Length
  // and body are present but must be left unread on a GET.
  CgiVariables env = {{"REQUEST_METHOD", "GET"},
                        {"PATH_INFO", "/settings/a%20b"},
                        {"QUERY_STRING", "ID=0100000101234&x=%41+b&ID=2"},
                        {"REMOTE_ADDR", "10.0.0.1"},
                        {"X_FORWARDED_FOR", "10.9.9.9"},
                        {"SERVER_SOFTWARE", "lighttpd"},
                        {"CONTENT_LENGTH", "5"}};
  Request request = ReadOk(env, "a=1&b");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/settings/a%20b");  // the web server has decoded it already
  EXPECT_EQ(MembersOf(request.params),
            (Members{{"ID", "0100000101234"}, {"x", "A b"}, {"ID", "2"}}));
  EXPECT_EQ(request.fields.Count(), 0u);
  EXPECT_EQ(stdin_->taken(), 0u);  // only a POST has a body
  EXPECT_EQ(request.variables, env);
  EXPECT_EQ(request.Variable("X_FORWARDED_FOR"), "10.9.9.9");
  // A variable that was never set reads as an empty string.
  EXPECT_EQ(request.Variable("CLIENT_IP"), "");
}

TEST_F(CgiInputTest, MethodIsKeptAsSent) {
  for (const char* method : {"get", "PATCH", "Post"}) {
    SCOPED_TRACE(method);
    // For "POST" the length "x" is refused, as RefusesWhatItCannotRead shows. Being accepted here
    // shows that only the exact spelling "POST" makes the length count. A missing PATH_INFO gives
    // an empty path.
    Request request = ReadOk({{"REQUEST_METHOD", method}, {"CONTENT_LENGTH", "x"}});
    EXPECT_EQ(request.method, method);
    EXPECT_EQ(request.path, "");
  }
}

// The cases show the content type matched regardless of case and with blanks before ";", a quoted
// boundary containing a space, and a file part giving its content as a field value. A type that is
// not a form, or an empty body, gives no fields but no refusal.
TEST_F(CgiInputTest, PostFormFillsFieldsAndParams) {
  static const struct {
    std::string content_type;
    std::string body;
    Members fields;
  } kCases[] = {
      {"application/x-www-form-urlencoded",
       "usertxt=J%C3%BCrgen+M&passtxt=a%26b",
       {{"usertxt", "J\xc3\xbcrgen M"}, {"passtxt", "a&b"}}},
      {"Application/X-WWW-Form-URLEncoded ; charset=UTF-8", "a=1&a=2", {{"a", "1"}, {"a", "2"}}},
      {"multipart/form-data; boundary=\"q r\"",
       "--q r\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
       "--q r\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\n\r\nfile\r\n"
       "--q r--\r\n",
       {{"a", "1"}, {"f", "file"}}},
      {"MULTIPART/FORM-DATA; BOUNDARY=z",
       "--z\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--z--\r\n",
       {{"a", "1"}}},
      {"text/plain", "a=1", {}},
      {"", "a=1", {}},
      {"application/x-www-form-urlencoded", "", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("content type: " + c.content_type);
    CgiVariables env = Post(c.content_type, std::to_string(c.body.size()));
    // Params come only from the query string, even on a POST, and stay apart from the fields.
    env.Add("QUERY_STRING", "ID=7");
    Request request = ReadOk(env, c.body);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(MembersOf(request.fields), c.fields);
    EXPECT_EQ(MembersOf(request.params), (Members{{"ID", "7"}}));
  }
}

TEST_F(CgiInputTest, BodyIsReadUpToContentLengthOnly) {
  // A length of 3 takes "a=1" only, and "&b=2" is never read from the input.
  Request request = ReadOk(Post("application/x-www-form-urlencoded", "3"), "a=1&b=2");
  EXPECT_EQ(MembersOf(request.fields), (Members{{"a", "1"}}));
  EXPECT_EQ(stdin_->taken(), 3u);
}

TEST_F(CgiInputTest, MissingOrEmptyContentLengthMeansNoBody) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "empty" : "missing");
    CgiVariables env = {{"REQUEST_METHOD", "POST"},
                        {"CONTENT_TYPE", "application/x-www-form-urlencoded"}};
    // An empty length is treated like a missing one, while a length with letters such as "3a" is
    // refused.
    if (present) env.Add("CONTENT_LENGTH", "");
    Request request = ReadOk(env, "a=1");
    EXPECT_EQ(request.fields.Count(), 0u);
    EXPECT_EQ(stdin_->taken(), 0u);
  }
}

TEST_F(CgiInputTest, BodyAtTheLimitIsRead) {
  // Four bytes of "big=" plus the rest make exactly kMaxBodyBytes, and the assertion pins that
  // limit at 1048576 bytes.
  std::string body = "big=" + std::string(kMaxBodyBytes - 4, 'x');
  ASSERT_EQ(body.size(), 1048576u);
  Request request =
      ReadOk(Post("application/x-www-form-urlencoded", std::to_string(body.size())), body);
  ASSERT_EQ(request.fields.Count(), 1u);
  EXPECT_EQ(request.fields.Value("big").size(), kMaxBodyBytes - 4);
}

TEST_F(CgiInputTest, RefusesWhatItCannotRead) {
  static const struct {
    const char* what;
    CgiVariables env;
    std::string body;
    int status;
  } kCases[] = {
      {"no method", {{"PATH_INFO", "/settings"}}, "", 400},
      {"empty method", {{"REQUEST_METHOD", ""}}, "", 400},
      {"one byte past the limit", Post("application/x-www-form-urlencoded", "1048577"),
       std::string(1048577, 'a'), 413},
      {"length that wraps to 3 in 64 bits",
       Post("application/x-www-form-urlencoded", "18446744073709551619"), "a=1", 413},
      {"body shorter than announced", Post("application/x-www-form-urlencoded", "10"), "a=1", 400},
      {"announced body missing", Post("text/plain", "1"), "", 400},
      {"length with letters", Post("application/x-www-form-urlencoded", "3a"), "a=1", 400},
      {"negative length", Post("application/x-www-form-urlencoded", "-1"), "a=1", 400},
      {"length with a sign", Post("application/x-www-form-urlencoded", "+3"), "a=1", 400},
      {"length with blanks", Post("application/x-www-form-urlencoded", " 3"), "a=1", 400},
      {"hexadecimal length", Post("application/x-www-form-urlencoded", "0x3"), "a=1", 400},
      {"multipart without boundary", Post("multipart/form-data", "9"), "--b--\r\n\r\n", 400},
      {"multipart without closing delimiter", Post("multipart/form-data; boundary=b", "50"),
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1", 400},
      {"empty multipart body", Post("multipart/form-data; boundary=b", "0"), "", 400},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RequestOrAnswer result = Read(c.env, c.body);
    const Answer* answer = std::get_if<Answer>(&result);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->status, c.status);
    // Only the statuses 400 and 413 occur in the cases, so the reason follows from the status
    // alone.
    const std::string reason = c.status == 400 ? "Bad Request" : "Payload Too Large";
    EXPECT_EQ(answer->reason, reason);
    EXPECT_NE(answer->body.find("<h1>" + std::to_string(c.status) + " - " + reason + "</h1>"),
              std::string::npos)
        << answer->body;
    // A 413 is decided from Content-Length alone, so nothing may be taken from the input. A 400
    // for a short body only shows up after reading.
    if (c.status == 413) {
      EXPECT_EQ(stdin_->taken(), 0u);  // refused before reading
    }
  }
}

}  // namespace
}  // namespace stempeluhr
