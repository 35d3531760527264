// A mail as the transports send it: RFC 5322 header lines and a MIME body,
// CRLF line ends, UTF-8 text (quoted-printable) and base64 attachments.
// Values from the database reach a header only through the checks here: an
// address must look like one, and no header value may hold CR or LF.
// Pure: the date and the Message-ID are passed in.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr {

struct Attachment {
  std::string file_name;     // ASCII, shown by the mail program
  std::string content_type;  // "text/csv; charset=utf-8"
  std::string data;
};

struct MailMessage {
  std::string from;  // address of the sender (mail_from)
  std::string from_name = "Stempeluhr";
  std::string to;       // address of the recipient
  std::string to_name;  // display name of the recipient; any text
  std::string subject;  // UTF-8
  std::string text;     // UTF-8, lines end in "\n"
  std::vector<Attachment> attachments;
};

// local@domain in plain ASCII without blanks, quotes, brackets or control
// characters; the domain made of dot-separated letters, digits and hyphens.
// Deliberately narrower than RFC 5321: whatever passes is safe in a header
// line and in the SMTP envelope.
bool IsMailAddress(std::string_view address);

// The domain part of an address ("example.org"), for the Message-ID.
std::string MailDomain(std::string_view address);

// RFC 2047 encoded words (UTF-8, Q encoding) for a header text that is not
// plain printable ASCII or has a word too long to fold; plain text is returned
// unchanged. Long texts become several words of at most 69 characters,
// separated by blanks where the header line folds; a word never ends inside
// a UTF-8 character, so each decodes on its own.
std::string EncodeHeaderText(std::string_view text);

std::string Base64(std::string_view data);  // lines of 76, CRLF
// Lines of at most 76 characters; "\n" becomes CRLF. No output line starts
// with "." or "From ", also where a soft break starts it.
std::string QuotedPrintable(std::string_view text);

// "Tue, 28 Oct 2025 09:05:00 +0100" in the process's time zone.
std::string MailDate(std::time_t when);

// The whole mail. Throws AppError when `from` or `to` is not a mail address
// or a header value would contain CR or LF. The display name has its control
// characters replaced by blanks first, so no name can start a header line.
std::string ComposeMime(const MailMessage& message, std::time_t date,
                        const std::string& message_id);

}  // namespace stempeluhr
