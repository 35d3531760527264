/*
 * Checks form decoding: PercentDecode, ParseUrlEncoded splitting urlencoded text into NameValues,
 * MediaType and MultipartBoundary reading a Content-Type value, and the streaming MultipartParser.
 * The multipart tests feed each body in every chunk size from one byte up to the whole body, so a
 * delimiter or header split at any point between Feed calls must parse the same. A body counts as
 * accepted only when Finish succeeds. Feed must not have refused any chunk of an accepted body.
 */
#include "shell/form_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "support/test_helpers.h"

namespace stempeluhr {
namespace {

using testing::Members;
using testing::MembersOf;

// "+" becomes a space and "%" with two hex digits of either case becomes that byte. A "%" without
// two hex digits stays. "%%" decodes to one "%" and the scan resumes after it, so "%%41" gives
// "%41".
TEST(PercentDecode, DecodesEscapesAndKeepsStrayPercentSigns) {
  static const struct {
    std::string in;
    std::string out;
  } kCases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a+b++", "a b  "},
      {"%41%42", "AB"},
      {"%4a%4A", "JJ"},
      {"%c3%A4", "\xc3\xa4"},
      {"%2B", "+"},  // an escaped plus stays a plus
      {"%00", std::string(1, '\0')},
      {"%%", "%"},
      {"%%41", "%41"},  // "%%" first: the digits after it are text
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%4g", "%4g"},
      {"%%%", "%%"},
      {"a%2", "a%2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("input: " + c.in);
    EXPECT_EQ(PercentDecode(c.in), c.out);
  }
}

// Pairs are split on "&", then on the first "=". Empty pieces are skipped, a name without "=" gets
// an empty value, and repeated names keep their order. Decoding comes after splitting, so "%26"
// and "%3D" stay data.
TEST(ParseUrlEncoded, SplitsDecodesAndKeepsOrderAndDuplicates) {
  static const struct {
    std::string in;
    Members out;
  } kCases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"ID=2&ID=1", {{"ID", "2"}, {"ID", "1"}}},
      {"flag", {{"flag", ""}}},
      {"a=", {{"a", ""}}},
      {"&&a=1&&&b&", {{"a", "1"}, {"b", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"=v", {{"", "v"}}},
      {"us%65r+txt=J%C3%BCrgen+M", {{"user txt", "J\xc3\xbcrgen M"}}},
      {"%26=%3D&x=%25%", {{"&", "="}, {"x", "%%"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("input: " + c.in);
    NameValues values;
    ParseUrlEncoded(c.in, values);
    EXPECT_EQ(MembersOf(values), c.out);
  }
}

TEST(ParseUrlEncoded, AppendsToWhatIsThere) {
  NameValues values;
  values.Add("first", "1");
  ParseUrlEncoded("second=2", values);
  EXPECT_EQ(MembersOf(values), (Members{{"first", "1"}, {"second", "2"}}));
}

TEST(ContentType, MediaTypeIsLowerCasedWithoutParameters) {
  // The part before ";" is trimmed and lower-cased, and the parameters are dropped.
  EXPECT_EQ(MediaType(" Application/X-WWW-Form-Urlencoded ; charset=UTF-8"),
            "application/x-www-form-urlencoded");
  EXPECT_EQ(MediaType("multipart/form-data"), "multipart/form-data");
  EXPECT_EQ(MediaType(""), "");
}

TEST(ContentType, MultipartBoundary) {
  // The parameter name is matched whole and in any case, so "xboundary" does not count. Spaces
  // around "=" and after the value are dropped, and a quoted value may hold spaces and ";". A ";"
  // inside another parameter's quotes starts nothing. An empty or missing value gives nothing.
  static const struct {
    std::string content_type;
    std::optional<std::string> boundary;
  } kCases[] = {
      {"multipart/form-data; boundary=----WebKitFormBoundaryx7", "----WebKitFormBoundaryx7"},
      {"multipart/form-data;boundary=abc", "abc"},
      {"multipart/form-data; BOUNDARY=abc", "abc"},
      {"multipart/form-data; Boundary = abc ; charset=utf-8", "abc"},
      {"multipart/form-data; boundary=\"a b;c\"", "a b;c"},
      {"multipart/form-data; charset=\"x;boundary=no\"; boundary=yes", "yes"},
      {"multipart/form-data; xboundary=no", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=\"\"", std::nullopt},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("content type: " + c.content_type);
    EXPECT_EQ(MultipartBoundary(c.content_type), c.boundary);
  }
}

// Feeds `body` in pieces of `chunk` bytes; nothing when the parser refuses it.
std::optional<Members> ParseMultipart(const std::string& body, const std::string& boundary,
                                      std::size_t chunk) {
  MultipartParser parser(boundary);
  bool fed = true;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    // The call comes before "&& fed", so every chunk is fed even after a refusal.
    fed = parser.Feed(std::string_view(body).substr(at, chunk)) && fed;
  }
  NameValues out;
  bool finished = parser.Finish(out);
  // A refusal from Feed must be final, so Finish accepting the same body is reported as a failure
  // of its own.
  if (finished && !fed) ADD_FAILURE() << "Finish accepted a body that Feed refused";
  if (!finished) return std::nullopt;
  return MembersOf(out);
}

// Holds lines that look like the delimiter but fall short by a dash or by the last boundary
// character; they must stay in the note value. The upload value is built with an explicit length
// of 9 so its NUL byte is kept, and it also holds a lone CR. The quoted filename contains
// ";name=", which must not be read as the name parameter.
const std::string kBrowserBody =
    "------WebKitFormBoundaryQ3\r\n"
    "Content-Disposition: form-data; name=\"usertxt\"\r\n"
    "\r\n"
    "J\xc3\xbcrgen\r\n"
    "------WebKitFormBoundaryQ3\r\n"
    "Content-Disposition: form-data; name=\"note\"\r\n"
    "\r\n"
    "line one\r\n"
    "----WebKitFormBoundaryQ3 is not a delimiter\r\n"
    "\r\n"
    "------WebKitFormBoundaryQ\r\n"
    "------WebKitFormBoundaryQ3\r\n"
    "Content-Disposition: form-data; filename=\"a;name=x.txt\"; name=\"upload\"\r\n"
    "Content-Type: application/octet-stream\r\n"
    "\r\n" +
    std::string("bin\0\r\r\n-", 9) +
    "\r\n"
    "------WebKitFormBoundaryQ3\r\n"
    "content-disposition: form-data; name=\"empty\"\r\n"
    "\r\n"
    "\r\n"
    "------WebKitFormBoundaryQ3\r\n"
    "Content-Disposition: form-data; name=usertxt\r\n"
    "\r\n"
    "second\r\n"
    "------WebKitFormBoundaryQ3--\r\n";

// Order and duplicates follow the body: usertxt comes twice, once with a quoted name and once
// unquoted. The CR LF before each delimiter is not part of the value.
const Members kBrowserFields = {
    {"usertxt", "J\xc3\xbcrgen"},
    {"note",
     "line one\r\n----WebKitFormBoundaryQ3 is not a delimiter\r\n\r\n"
     "------WebKitFormBoundaryQ"},
    {"upload", std::string("bin\0\r\r\n-", 9)},
    {"empty", ""},
    {"usertxt", "second"},
};

TEST(MultipartParser, ReadsEveryPartInEveryChunkSize) {
  static const struct {
    const char* what;
    std::string boundary;
    std::string body;
    std::optional<Members> fields;
  } kCases[] = {
      {"browser form with a file, CR LF inside values, near-delimiters", "----WebKitFormBoundaryQ3",
       kBrowserBody, kBrowserFields},
      {"preamble, padding after a delimiter and epilogue are ignored", "xyz",
       "ignored preamble\r\n--xyz  \t\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
       "--xyz--epilogue --xyz\r\n garbage",
       Members{{"a", "1"}}},
      {"closing delimiter without a line end", "b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--b--", Members{{"a", "v"}}},
      {"backslash in a file name is no escape character", "b",
       "--b\r\nContent-Disposition: form-data; filename=\"C:\\tmp\\\"; name=\"f\"\r\n\r\nv\r\n"
       "--b--\r\n",
       Members{{"f", "v"}}},
      {"no parts at all", "b", "--b--\r\n", Members{}},
      {"missing closing delimiter", "b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n", std::nullopt},
      {"last delimiter without its two dashes", "b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--b\r\n", std::nullopt},
      {"value cut short", "b", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv",
       std::nullopt},
      {"headers cut short", "b", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n",
       std::nullopt},
      {"part without Content-Disposition", "b",
       "--b\r\nContent-Type: text/plain\r\n\r\nv\r\n--b--\r\n", std::nullopt},
      {"part with an empty name", "b",
       "--b\r\nContent-Disposition: form-data; name=\"\"\r\n\r\nv\r\n--b--\r\n", std::nullopt},
      {"header line without a colon", "b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\nnonsense\r\n\r\nv\r\n--b--\r\n",
       std::nullopt},
      {"text right after a delimiter", "b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n--bx\r\n--b--\r\n",
       std::nullopt},
      {"single dash after a delimiter", "b", "--b-\r\n--b--\r\n", std::nullopt},
      {"lines ended by LF only", "b",
       "--b\nContent-Disposition: form-data; name=\"a\"\n\nv\n--b--\n", std::nullopt},
      {"different boundary", "b",
       "--c\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n"
       "--c--\r\n",
       std::nullopt},
      {"empty body", "b", "", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The max with 1 gives the empty body one pass, in which nothing is fed and Finish must
    // refuse.
    for (std::size_t chunk = 1; chunk <= std::max<std::size_t>(c.body.size(), 1); ++chunk) {
      SCOPED_TRACE("chunk size " + std::to_string(chunk));
      ASSERT_EQ(ParseMultipart(c.body, c.boundary, chunk), c.fields);
    }
  }
}

TEST(MultipartParser, StaysFailedAfterAMalformedPart) {
  MultipartParser parser("b");
  // A header line without a colon fails the parser. The valid closing delimiter fed afterwards
  // does not revive it, and Finish adds nothing to out.
  EXPECT_FALSE(parser.Feed("--b\r\nno colon here\r\n"));
  EXPECT_FALSE(parser.Feed("\r\n--b--\r\n"));
  NameValues out;
  EXPECT_FALSE(parser.Finish(out));
  EXPECT_EQ(out.Count(), 0u);
}

TEST(MultipartParser, LargeFileValueArrivesWhole) {
  std::string content(300000, 'x');
  // A lone CR in the middle of the value could begin a delimiter, but must come back as ordinary
  // data.
  content[123456] = '\r';
  std::string body =
      "--bound\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f\"\r\n\r\n" + content +
      "\r\n--bound--\r\n";
  // Even at 65536 bytes the 300000-byte value spans several Feed calls; the whole body in one
  // piece is the last case.
  for (std::size_t chunk : {std::size_t{7}, std::size_t{65536}, body.size()}) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk));
    EXPECT_EQ(ParseMultipart(body, "bound", chunk), (Members{{"f", content}}));
  }
}

}  // namespace
}  // namespace stempeluhr
