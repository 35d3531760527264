/*
 * Builds the shell's own 404 and 500 pages from one skeleton whose parts are concatenated in a
 * fixed order. The 500 page starts from a template containing "@error" and "@trace". ErrorPage
 * fills those markers with the escaped failure message and with the trace line that TraceText
 * makes from an AppError's source location. ErrorAnswer ties these together for a caught
 * exception. Both pages pass through NormalizeLineEnds before they are sent.
 */
#include "shell/error_pages.h"

#include <cstring>

#include "shell/ascii.h"
#include "shell/error_page_style.h"
#include "shell/html_escape.h"
#include "shell/line_ends.h"

namespace stempeluhr {
namespace {

constexpr std::string_view kErrorMarker = "@error";
constexpr std::string_view kTraceMarker = "@trace";

// Whether `text` at `pos` holds `marker` (lower case) in any letter case.
bool MarkerAt(std::string_view text, std::size_t pos, std::string_view marker) {
  // Callers pass only positions of an '@' inside the text, so the subtraction cannot wrap around.
  if (text.size() - pos < marker.size()) return false;
  for (std::size_t i = 0; i < marker.size(); ++i) {
    if (AsciiLower(text[pos + i]) != marker[i]) return false;
  }
  return true;
}

// Built per call rather than kept: most processes never show this page.
std::string ErrorPageTemplate() {
  // The message and the extra part carry the two markers that ErrorPage replaces.
  return SkeletonPage("Internal server error", "500 - Internal server error", "Error: @error",
                      "<br /><br />Trace: @trace");
}

// Everything before "/src/" is the build machine's folder, nothing the user
// needs to read.
std::string_view SourceRelative(std::string_view path) {
  // rfind takes the last "/src/": "/b/src/shell/x.cpp" gives "shell/x.cpp". Without that folder,
  // only the file name is kept: "/tmp/x.cpp" gives "x.cpp". A path with no slash stays unchanged.
  constexpr std::string_view kSourceFolder = "/src/";
  std::size_t at = path.rfind(kSourceFolder);
  if (at != std::string_view::npos) return path.substr(at + kSourceFolder.size());
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string SkeletonPage(std::string_view title, std::string_view heading, std::string_view message,
                         std::string_view extra) {
  constexpr std::string_view kHead = "<html><head><title>";
  constexpr std::string_view kStyleOpen = "</title><style>";
  constexpr std::string_view kBodyOpen = "</style></head><body><h1>";
  constexpr std::string_view kHeadingEnd = "</h1><br />";
  constexpr std::string_view kEnd = "</body></html>";
  const std::string_view parts[] = {kHead,   title,       kStyleOpen, kErrorPageStyle, kBodyOpen,
                                    heading, kHeadingEnd, message,    extra,           kEnd};
  // Summing the part sizes first lets the output be allocated once.
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out.append(part);
  return out;
}

std::string NotFoundPage(std::string_view home_url) {
  return NormalizeLineEnds(SkeletonPage(
      "Page not found", "404 - Page not found",
      "Click <a href=\"" + HtmlEscape(home_url) + "\">here</a> to go to home page ...", ""));
}

std::string ErrorPage(std::string_view message, std::string_view trace) {
  const std::string page = ErrorPageTemplate();
  const std::string escaped_message = HtmlEscape(message);
  std::string out;
  out.reserve(page.size() + escaped_message.size() + trace.size());
  std::size_t pos = 0;
  // Copies the text up to each '@', then either replaces a marker or copies the lone '@' and moves
  // one byte on. Scanning continues in the template, not in the output, so a message containing
  // "@trace" stays literal.
  while (pos < page.size()) {
    const void* found = std::memchr(page.data() + pos, '@', page.size() - pos);
    std::size_t at = found ? static_cast<const char*>(found) - page.data() : page.size();
    out.append(page, pos, at - pos);
    if (at == page.size()) break;
    if (MarkerAt(page, at, kErrorMarker)) {
      out.append(escaped_message);
      pos = at + kErrorMarker.size();
    } else if (MarkerAt(page, at, kTraceMarker)) {
      out.append(trace);
      pos = at + kTraceMarker.size();
    } else {
      out += '@';
      pos = at + 1;
    }
  }
  return NormalizeLineEnds(out);
}

Answer ErrorAnswer(const std::exception& failure) {
  // A failure that is not an AppError has no source location, so its page gets an empty trace.
  const auto* app_error = dynamic_cast<const AppError*>(&failure);
  return Answer{500, "Internal Server Error",
                ErrorPage(failure.what(), app_error ? TraceText(*app_error) : std::string())};
}

std::string TraceText(const AppError& error) {
  const std::source_location& where = error.where();
  std::string line(SourceRelative(where.file_name()));
  line += ':';
  line += std::to_string(where.line());
  line += ' ';
  line += where.function_name();
  // The whole line is escaped because function names can contain "<" and "&", for example from
  // template arguments.
  return HtmlEscape(line) + "<br />";
}

}  // namespace stempeluhr
