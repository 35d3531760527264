// Prints an HTML document to PDF with Debian's chromium, headless: the
// browser that shows "Meine Stunden" lays out the month sheet, so the PDF
// is the page's own print (same HTML, same stylesheet), with no second
// layout to keep in step. The document and the browser's profile live in a
// private temporary folder that is removed afterwards; the browser runs
// without its sandbox (which needs user namespaces that root and many
// containers lack) because it only reads our own file, whose policy allows
// no script and no network access.
#pragma once

#include <string>

namespace stempeluhr::admin {

// The program looked for on PATH (Debian package chromium).
inline constexpr char kPdfBrowser[] = "chromium";
// How long the browser may take before it is stopped.
inline constexpr int kPdfTimeoutSeconds = 120;

// The PDF's bytes. Throws Refusal when the browser cannot be started, fails,
// runs out of time or writes no PDF, with the end of its messages.
std::string PrintHtmlToPdf(const std::string& html);

}  // namespace stempeluhr::admin
