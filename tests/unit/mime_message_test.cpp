// The mail as it leaves the mailer: address checks, encoded subject and
// names, quoted-printable text, base64 attachment, and that no stored value
// can add a header line.
#include "mime_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "shell/app_error.h"
#include "support/cgi_runner.h"
#include "support/mail_reading.h"

namespace stempeluhr {
namespace {

using testing::DecodeBase64;
using testing::DecodeQuotedPrintable;
using testing::HeaderLines;
using testing::ReadWithPython;
using testing::TempDir;

// The name and subject carry an umlaut, and the text has a blank before a line end. So the header
// encoding and the quoted-printable rules below each have something to act on.
MailMessage Sample() {
  MailMessage message;
  message.from = "stempeluhr@example.org";
  message.to = "anna@example.com";
  message.to_name = "Anna Müller";
  message.subject = "Stempeluhr: Bitte bestätigen Sie Ihr Konto";
  message.text = "Hallo Anna,\nSumme: 8:30 \n";
  return message;
}

// Only a plain shape passes. Quoting, angle brackets, blanks, line breaks, commas, a leading or
// doubled dot, a label starting with a hyphen and a non-ASCII domain are all refused, while a
// domain without a dot is taken.
TEST(MimeMessageTest, MailAddressShape) {
  static const struct {
    const char* address;
    bool valid;
  } kCases[] = {
      {"anna@example.com", true},
      {"a.b+tag@sub.example-x.org", true},
      {"x@localhost", true},
      {"", false},
      {"anna", false},
      {"@example.com", false},
      {"anna@", false},
      {"anna@@example.com", false},
      {"an na@example.com", false},
      {"anna@example.com\r\nBcc: eve@example.net", false},
      {"anna@example.com>", false},
      {"<anna@example.com>", false},
      {"\"anna\"@example.com", false},
      {".anna@example.com", false},
      {"an..na@example.com", false},
      {"anna@-example.com", false},
      {"anna@example..com", false},
      {"anna@exämple.com", false},
      {"anna@example.com,eve@example.net", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(IsMailAddress(c.address), c.valid);
  }
}

TEST(MimeMessageTest, Base64) {
  // The output ends in CRLF even for empty input.
  EXPECT_EQ(Base64(""), "\r\n");
  EXPECT_EQ(Base64("f"), "Zg==\r\n");
  EXPECT_EQ(Base64("fo"), "Zm8=\r\n");
  EXPECT_EQ(Base64("foobar"), "Zm9vYmFy\r\n");
  const std::string long_data(100, 'x');
  const std::string encoded = Base64(long_data);
  // The 136 characters for 100 bytes are broken into lines of 76.
  EXPECT_EQ(encoded.find("\r\n"), 76u);
  EXPECT_EQ(DecodeBase64(encoded), long_data);
}

// A line that starts with "." ends the data of SMTP or of a sendmail pipe,
// one that starts with "From " starts a new mail in an mbox: wherever such a
// line begins, at the start of a source line or after a soft break, its
// first character is encoded.
TEST(MimeMessageTest, QuotedPrintable) {
  const std::string a75(75, 'a');
  static const struct {
    std::string text;
    std::string encoded;
  } kCases[] = {
      {"läuft = 1\n", "l=C3=A4uft =3D 1\r\n"},
      {"end \nnext", "end=20\r\nnext"},
      {"tab\t\r\n", "tab=09\r\n"},
      {".\n", "=2E\r\n"},
      {".bashrc und mehr\n", "=2Ebashrc und mehr\r\n"},
      {"a.b.\n", "a.b.\r\n"},
      {"From here\n", "=46rom here\r\n"},
      {"From\nFromage\nfrom x\n", "From\r\nFromage\r\nfrom x\r\n"},
      {a75 + "b", a75 + "=\r\nb"},
      {a75 + ".", a75 + "=\r\n=2E"},
      {a75 + ".\n", a75 + "=\r\n=2E\r\n"},
      {a75 + "From the start", a75 + "=\r\n=46rom the start"},
      {a75 + "\n.", a75 + "\r\n=2E"},
      {std::string(74, 'a') + "ä.", std::string(74, 'a') + "=\r\n=C3=A4."},
      {std::string(73, 'a') + "=.", std::string(73, 'a') + "=\r\n=3D."},
      {std::string(150, '.'), "=2E" + std::string(72, '.') + "=\r\n=2E" + std::string(72, '.') +
                                  "=\r\n=2E" + std::string(3, '.')},
  };
  // "=" becomes =3D, a blank or tab before a line end is encoded, and LF or CRLF both end as CRLF.
  // After 75 characters a soft break "=" CRLF keeps lines at 76. An escape such as =C3=A4 or =3D
  // is never split but moves whole to the next line. With 150 dots, each line is =2E plus 72 dots,
  // a break, and then the rest.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string encoded = QuotedPrintable(c.text);
    EXPECT_EQ(encoded, c.encoded);
    std::string expected_text = c.text;
    // Decoding yields LF line ends, so the CR of each CRLF in the input is dropped before
    // comparing.
    for (std::size_t at = 0; (at = expected_text.find("\r\n", at)) != std::string::npos;) {
      expected_text.erase(at, 1);
    }
    std::string decoded = DecodeQuotedPrintable(encoded);
    EXPECT_EQ(decoded, expected_text);
    std::istringstream lines(encoded);
    // getline splits at LF and leaves the CR, hence 77.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 77u);  // 76 + CR
  }
}

// Plain ASCII, even with ":", "_" or "=", stays as it is. Once encoding is needed, the whole text
// becomes one Q-encoded word with blanks as "_" and ":" as =3A. Text shaped like an encoded word
// is encoded itself, so readers show it literally.
TEST(MimeMessageTest, HeaderTextEncoding) {
  static const struct {
    const char* text;
    const char* encoded;
  } kCases[] = {
      {"Stempeluhr", "Stempeluhr"},
      {"Stempeluhr: Ihre Stundenliste", "Stempeluhr: Ihre Stundenliste"},
      {"Stempeluhr: Bitte bestätigen Sie Ihr Konto",
       "=?UTF-8?Q?Stempeluhr=3A_Bitte_best=C3=A4tigen_Sie_Ihr_Konto?="},
      {"=?x?=", "=?UTF-8?Q?=3D=3Fx=3F=3D?="},  // looks like an encoded word
      {"a_b=c", "a_b=c"},
  };
  for (const auto& c : kCases) EXPECT_EQ(EncodeHeaderText(c.text), c.encoded);
}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Subjects and names as Python's `email` (default policy) reads them from
// the whole mail: the same text comes back, each encoded word decodes on its
// own, no header line is longer than 78 characters, and the body's lines
// that start with "." or "From " come through. A name whose run of words
// that need encoding is too long for one encoded word becomes neighbouring
// encoded words; RFC 2047 readers join them, the default policy puts a blank
// between them, so for those only the word-by-word decoding is compared.
TEST(MimeMessageTest, ReadersDecodeSubjectsAndNames) {
  static const struct {
    std::string text;
    bool neighbouring_words;
  } kCases[] = {
      {Repeat("ä", 100), true},
      // 76 characters (82 bytes) with umlauts and blanks.
      {"Hans-Jürgen Maximilian Müller-Lüdenscheidt von Schönhausen zu Großbeeren-Öhr", false},
      {"Zeit ⏰ erfasst 🎉 Familie 👩‍👩‍👧 und 🇩🇪 Flagge", false},
      {Repeat("😀", 40), true},
      {"a" + Repeat("€", 60), true},
      {"Anna Müller", false},
      {"Stempeluhr: Bitte bestätigen Sie Ihr Konto", false},
      {"Stempeluhr: Ihre Stundenliste (Februar und März 2027)", false},
      {"Stempeluhr: Ihre Stundenliste (alle Monate)", false},
      {"O'Brien, \"Sepp\" <sepp@example.net> \\ Müller", true},
      {Repeat("x", 76), false},
      {"Very long plain subject text that surely needs folding at some blank to stay "
       "within seventy-eight characters per header line",
       false},
      {"=?UTF-8?B?PT94Pz0=?=", false},
  };
  // 75 characters before "." and before "From x" push each of them to the start of a line after a
  // soft break. The lone "." and "From y" lines start a source line.
  const std::string body =
      std::string(75, 'a') + ".\n" + std::string(75, 'b') + "From x\n.\nFrom y\n";
  TempDir dir;
  std::vector<std::string> files;
  for (const auto& c : kCases) {
    MailMessage message = Sample();
    message.subject = c.text;
    message.to_name = c.text;
    message.text = body;
    files.push_back(dir.Write("mail-" + std::to_string(files.size()) + ".eml",
                              ComposeMime(message, 0, "id@example.org")));
  }
  // All mails are read in one run. Each comes back as a map of fields from the Python reader.
  const auto mails = ReadWithPython(files);
  ASSERT_EQ(mails.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(kCases[i].text);
    auto mail = mails[i];
    EXPECT_EQ(mail["problems"], "");
    EXPECT_EQ(mail["subject"], kCases[i].text);
    EXPECT_EQ(mail["to_name_rfc2047"], kCases[i].text);
    if (!kCases[i].neighbouring_words) {
      EXPECT_EQ(mail["to_name"], kCases[i].text);
    }
    EXPECT_EQ(mail["to_address"], "anna@example.com");
    EXPECT_EQ(mail["from_name"], "Stempeluhr");
    std::string text = mail["text"];
    // The body is compared with LF line ends, so the CR before each LF is removed.
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    EXPECT_EQ(text, body);
  }
}

// The date uses the local zone with its numeric offset: +0100 in winter time, +0200 in summer
// time. The day of the month has no leading zero.
TEST(MimeMessageTest, MailDateInLocalZone) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  EXPECT_EQ(MailDate(1761600000), "Mon, 27 Oct 2025 22:20:00 +0100");
  EXPECT_EQ(MailDate(1751320800), "Tue, 1 Jul 2025 00:00:00 +0200");
  unsetenv("TZ");
  tzset();
}

TEST(MimeMessageTest, PlainMailHeaders) {
  // Exactly nine header lines come, in a fixed order. From gets the display name Stempeluhr. In To
  // only the word with an umlaut is encoded, and the body's trailing blank turns into =20.
  const std::string mail = ComposeMime(Sample(), 1761600000, "id.1@example.org");
  const auto lines = HeaderLines(mail);
  const std::vector<std::string> names = {
      "Date",           "From",         "To",
      "Subject",        "Message-ID",   "MIME-Version",
      "Auto-Submitted", "Content-Type", "Content-Transfer-Encoding"};
  ASSERT_EQ(lines.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(lines[i].starts_with(names[i] + ": "));
  EXPECT_EQ(lines[1], "From: Stempeluhr <stempeluhr@example.org>");
  EXPECT_EQ(lines[2], "To: Anna =?UTF-8?Q?M=C3=BCller?= <anna@example.com>");
  EXPECT_EQ(lines[4], "Message-ID: <id.1@example.org>");
  EXPECT_EQ(lines[7], "Content-Type: text/plain; charset=utf-8");
  EXPECT_TRUE(mail.ends_with("\r\n\r\nHallo Anna,\r\nSumme: 8:30=20\r\n"));
  // Every LF in the whole mail, headers and body, must follow a CR. The first LF cannot be at
  // position 0, since the mail starts with "Date".
  for (std::size_t at = mail.find('\n'); at != std::string::npos; at = mail.find('\n', at + 1)) {
    ASSERT_EQ(mail[at - 1], '\r') << "bare LF at " << at;
  }
}

TEST(MimeMessageTest, StoredValuesCannotAddHeaders) {
  // A name may hold anything: its line breaks become blanks.
  static const char* const kNames[] = {
      "Eve\r\nBcc: victim@example.net",
      "Eve\nBcc: victim@example.net",
      "Eve\rBcc: victim@example.net",
      "\"Eve\" <eve@example.net>\r\n\r\nbody",
  };
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    MailMessage message = Sample();
    message.to_name = name;
    const std::string mail = ComposeMime(message, 0, "id@example.org");
    for (const std::string& line : HeaderLines(mail)) {
      EXPECT_FALSE(line.starts_with("Bcc")) << line;
    }
    // However the name is built, the header count stays at nine, so no line is added.
    EXPECT_EQ(HeaderLines(mail).size(), 9u);
    EXPECT_TRUE(mail.find("\r\nTo: ") != std::string::npos);
  }
  // The CRLF pair turns into a single blank. Because the name then holds ":" and "@", it is quoted
  // as a phrase before the address.
  EXPECT_EQ(HeaderLines(ComposeMime(
                [] {
                  MailMessage m = Sample();
                  m.to_name = "Eve\r\nBcc: victim@example.net";
                  return m;
                }(),
                0, "id@example.org"))[2],
            "To: \"Eve Bcc: victim@example.net\" <anna@example.com>");

  // An address is checked, never repaired.
  MailMessage bad_to = Sample();
  bad_to.to = "anna@example.com\r\nBcc: victim@example.net";
  // A bad To, a bad From or a message id holding a line break each make ComposeMime throw
  // AppError.
  EXPECT_THROW(ComposeMime(bad_to, 0, "id@example.org"), AppError);
  MailMessage bad_from = Sample();
  bad_from.from = "not an address";
  EXPECT_THROW(ComposeMime(bad_from, 0, "id@example.org"), AppError);
  EXPECT_THROW(ComposeMime(Sample(), 0, "id@example.org>\r\nBcc: victim@example.net"), AppError);
}

TEST(MimeMessageTest, AttachmentIsMultipart) {
  MailMessage message = Sample();
  const std::string csv =
      "\xEF\xBB\xBF"
      "Datum;Dauer\r\n24.10.2025;08:30\r\n";
  message.attachments.push_back({"stundenliste.csv", "text/csv; charset=utf-8", csv});
  const std::string mail = ComposeMime(message, 0, "id@example.org");
  const auto lines = HeaderLines(mail);
  // The last header line announces multipart content with a fixed boundary.
  EXPECT_EQ(lines.back(), "Content-Type: multipart/mixed; boundary=\"=_stempeluhr_part\"");

  // Two parts, then the closing boundary.
  const std::string delimiter = "\r\n--=_stempeluhr_part";
  std::vector<std::string> parts;
  std::size_t at = mail.find(delimiter);
  while (at != std::string::npos) {
    // Searching from at+1 skips the current delimiter. The last part runs to the end of the mail.
    const std::size_t next = mail.find(delimiter, at + 1);
    parts.push_back(mail.substr(at + delimiter.size(), next == std::string::npos
                                                           ? std::string::npos
                                                           : next - at - delimiter.size()));
    at = next;
  }
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_TRUE(parts[0].find("Content-Type: text/plain; charset=utf-8") != std::string::npos);
  EXPECT_TRUE(parts[0].find("Hallo Anna,") != std::string::npos);
  EXPECT_TRUE(parts[1].find("Content-Disposition: attachment; filename=\"stundenliste.csv\"") !=
              std::string::npos);
  // The attachment's base64 body, after its blank line, decodes back to the exact CSV bytes.
  EXPECT_EQ(DecodeBase64(parts[1].substr(parts[1].find("\r\n\r\n"))), csv);
  // After the closing boundary only "--" and CRLF remain.
  EXPECT_EQ(parts[2], "--\r\n");
}

}  // namespace
}  // namespace stempeluhr
