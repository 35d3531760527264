// The mail as it leaves the mailer: address checks, encoded subject and
// names, quoted-printable text, base64 attachment, and that no stored value
// can add a header line.
#include "mime_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "shell/app_error.h"
#include "support/mail_reading.h"

namespace stempeluhr {
namespace {

using testing::DecodeBase64;
using testing::HeaderLines;

MailMessage Sample() {
  MailMessage message;
  message.from = "stempeluhr@example.org";
  message.to = "anna@example.com";
  message.to_name = "Anna Müller";
  message.subject = "Stempeluhr: Bitte bestätigen Sie Ihr Konto";
  message.text = "Hallo Anna,\nSumme: 8:30 \n";
  return message;
}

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

TEST(MimeMessageTest, Base64AndQuotedPrintable) {
  EXPECT_EQ(Base64(""), "\r\n");
  EXPECT_EQ(Base64("f"), "Zg==\r\n");
  EXPECT_EQ(Base64("fo"), "Zm8=\r\n");
  EXPECT_EQ(Base64("foobar"), "Zm9vYmFy\r\n");
  const std::string long_data(100, 'x');
  const std::string encoded = Base64(long_data);
  EXPECT_EQ(encoded.find("\r\n"), 76u);
  EXPECT_EQ(DecodeBase64(encoded), long_data);

  EXPECT_EQ(QuotedPrintable("läuft = 1\n"), "l=C3=A4uft =3D 1\r\n");
  EXPECT_EQ(QuotedPrintable("end \nnext"), "end=20\r\nnext") << "blank at line end";
  EXPECT_EQ(QuotedPrintable(".\n"), "=2E\r\n") << "a lone dot ends SMTP data";
  const std::string qp = QuotedPrintable(std::string(200, 'a'));
  std::istringstream lines(qp);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 77u);  // 76 + CR
}

TEST(MimeMessageTest, HeaderTextEncoding) {
  EXPECT_EQ(EncodeHeaderText("Stempeluhr"), "Stempeluhr");
  EXPECT_EQ(EncodeHeaderText("Stempeluhr: Bitte bestätigen Sie Ihr Konto"),
            "=?UTF-8?B?U3RlbXBlbHVocjogQml0dGUgYmVzdMOkdGlnZW4gU2llIElociBLb250bw==?=");
  EXPECT_EQ(EncodeHeaderText("=?x?="), "=?UTF-8?B?PT94Pz0=?=") << "looks like an encoded word";

  // A long text: several words, each below 76 characters, none splitting
  // the two bytes of an "ü".
  std::string text;
  for (int i = 0; i < 40; ++i) text += "ü";
  const std::string encoded = EncodeHeaderText(text);
  std::string decoded;
  std::istringstream words(encoded);
  for (std::string word; words >> word;) {
    ASSERT_LE(word.size(), 75u);
    ASSERT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?="));
    const std::string part = DecodeBase64(word.substr(10, word.size() - 12));
    EXPECT_EQ(part.size() % 2, 0u) << "a character was split";
    decoded += part;
  }
  EXPECT_EQ(decoded, text);
}

TEST(MimeMessageTest, MailDateInLocalZone) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  EXPECT_EQ(MailDate(1761600000), "Mon, 27 Oct 2025 22:20:00 +0100");
  EXPECT_EQ(MailDate(1751320800), "Tue, 1 Jul 2025 00:00:00 +0200");
  unsetenv("TZ");
  tzset();
}

TEST(MimeMessageTest, PlainMailHeaders) {
  const std::string mail = ComposeMime(Sample(), 1761600000, "id.1@example.org");
  const auto lines = HeaderLines(mail);
  const std::vector<std::string> names = {
      "Date",           "From",         "To",
      "Subject",        "Message-ID",   "MIME-Version",
      "Auto-Submitted", "Content-Type", "Content-Transfer-Encoding"};
  ASSERT_EQ(lines.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(lines[i].starts_with(names[i] + ": "));
  EXPECT_EQ(lines[1], "From: Stempeluhr <stempeluhr@example.org>");
  EXPECT_EQ(lines[2], "To: =?UTF-8?B?QW5uYSBNw7xsbGVy?= <anna@example.com>");
  EXPECT_EQ(lines[4], "Message-ID: <id.1@example.org>");
  EXPECT_EQ(lines[7], "Content-Type: text/plain; charset=utf-8");
  EXPECT_TRUE(mail.ends_with("\r\n\r\nHallo Anna,\r\nSumme: 8:30=20\r\n"));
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
    EXPECT_EQ(HeaderLines(mail).size(), 9u);
    EXPECT_TRUE(mail.find("\r\nTo: ") != std::string::npos);
  }
  EXPECT_EQ(HeaderLines(ComposeMime(
                [] {
                  MailMessage m = Sample();
                  m.to_name = "Eve\r\nBcc: victim@example.net";
                  return m;
                }(),
                0, "id@example.org"))[2],
            "To: \"Eve  Bcc: victim@example.net\" <anna@example.com>");

  // An address is checked, never repaired.
  MailMessage bad_to = Sample();
  bad_to.to = "anna@example.com\r\nBcc: victim@example.net";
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
  EXPECT_EQ(lines.back(), "Content-Type: multipart/mixed; boundary=\"=_stempeluhr_part\"");

  // Two parts, then the closing boundary.
  const std::string delimiter = "\r\n--=_stempeluhr_part";
  std::vector<std::string> parts;
  std::size_t at = mail.find(delimiter);
  while (at != std::string::npos) {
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
  EXPECT_EQ(DecodeBase64(parts[1].substr(parts[1].find("\r\n\r\n"))), csv);
  EXPECT_EQ(parts[2], "--\r\n");
}

}  // namespace
}  // namespace stempeluhr
