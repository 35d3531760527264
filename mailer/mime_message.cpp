#include "mime_message.h"

#include <algorithm>

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

// QP never writes "=_" and base64 never writes "_", so this boundary cannot
// occur inside an encoded part.
constexpr char kBoundary[] = "=_stempeluhr_part";
// 45 bytes give 60 base64 characters: with "=?UTF-8?B?" and "?=" a word stays
// below the 75 characters RFC 2047 allows.
constexpr std::size_t kEncodedWordBytes = 45;
constexpr std::size_t kQuotedPrintableLine = 76;
constexpr std::size_t kHeaderLine = 78;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsAtext(char c) {
  return IsLetterOrDigit(c) ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool IsPlainHeaderText(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  // "=?" would read as the start of an encoded word.
  return text.find("=?") == std::string_view::npos;
}

std::string EncodedWords(std::string_view text) {
  std::string words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = std::min(text.size(), start + kEncodedWordBytes);
    // Never cut through a UTF-8 sequence: back up to the start of a character.
    while (end < text.size() && end > start + 1 &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      --end;
    }
    std::string encoded = Base64(text.substr(start, end - start));
    encoded.resize(encoded.size() - 2);  // the CRLF of the one line
    if (!words.empty()) words += ' ';
    words += "=?UTF-8?B?" + encoded + "?=";
    start = end;
  }
  return words;
}

// Every header line goes through here: a value that holds CR or LF is
// refused, whatever its origin, so no value can start a header of its own.
// Long lines are folded at blanks (RFC 5322 recommends at most 78 characters).
std::string HeaderLine(std::string_view name, std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    throw AppError("line break in mail header " + std::string(name));
  }
  std::string line = std::string(name) + ":";
  std::size_t column = line.size();
  std::size_t start = 0;
  while (start <= value.size()) {
    auto blank = value.find(' ', start + 1);
    if (blank == std::string_view::npos) blank = value.size();
    const std::string_view word = value.substr(start, blank - start);  // with its blank
    const std::string piece = start == 0 ? " " + std::string(word) : std::string(word);
    if (start != 0 && column + piece.size() > kHeaderLine) {
      line += "\r\n";
      column = 0;
    }
    line += piece;
    column += piece.size();
    if (blank == value.size()) break;
    start = blank;
  }
  return line + "\r\n";
}

std::string CheckedAddress(std::string_view address, std::string_view what) {
  if (!IsMailAddress(address)) throw AppError("invalid " + std::string(what) + " address");
  return "<" + std::string(address) + ">";
}

// A display name: control characters become blanks; then plain, quoted or
// encoded, whichever the text needs.
std::string DisplayName(std::string_view name) {
  std::string clean;
  for (unsigned char c : name) clean += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
  const auto first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  clean = clean.substr(first, clean.find_last_not_of(' ') - first + 1);
  if (!IsPlainHeaderText(clean) || clean.find_first_of("\"\\") != std::string::npos) {
    return EncodedWords(clean);
  }
  if (std::all_of(clean.begin(), clean.end(), [](char c) { return IsAtext(c) || c == ' '; })) {
    return clean;
  }
  return "\"" + clean + "\"";
}

}  // namespace

bool IsMailAddress(std::string_view address) {
  if (address.size() > 254) return false;
  const auto at = address.find('@');
  if (at == std::string_view::npos || at == 0 ||
      address.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  const std::string_view local = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  if (local.size() > 64 || local.front() == '.' || local.back() == '.' ||
      local.find("..") != std::string_view::npos) {
    return false;
  }
  if (!std::all_of(local.begin(), local.end(), [](char c) { return IsAtext(c) || c == '.'; })) {
    return false;
  }
  if (domain.empty()) return false;
  std::size_t label_start = 0;
  while (true) {
    const auto dot = domain.find('.', label_start);
    const std::string_view label =
        domain.substr(label_start, dot == std::string_view::npos ? dot : dot - label_start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
      return false;
    }
    if (!std::all_of(label.begin(), label.end(),
                     [](char c) { return IsLetterOrDigit(c) || c == '-'; })) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    label_start = dot + 1;
  }
}

std::string MailDomain(std::string_view address) {
  const auto at = address.rfind('@');
  return at == std::string_view::npos ? "localhost" : std::string(address.substr(at + 1));
}

std::string EncodeHeaderText(std::string_view text) {
  return IsPlainHeaderText(text) ? std::string(text) : EncodedWords(text);
}

std::string Base64(std::string_view data) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t line = 0;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, data.size() - i);
    std::uint32_t block = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      block = (block << 8) | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kDigits[(block >> (18 - 6 * k)) & 0x3F] : '=';
    }
    line += 4;
    if (line == 76) {
      out += "\r\n";
      line = 0;
    }
  }
  if (line != 0 || out.empty()) out += "\r\n";
  return out;
}

std::string QuotedPrintable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t column = 0;
  auto put = [&](const std::string& piece) {
    // Soft line break: "=" at the end of a line that continues.
    if (column + piece.size() > kQuotedPrintableLine - 1) {
      out += "=\r\n";
      column = 0;
    }
    out += piece;
    column += piece.size();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\r\n";
      column = 0;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    const bool at_line_end = i + 1 == text.size() || text[i + 1] == '\n' || text[i + 1] == '\r';
    // A blank at the end of a line would be lost in transport, "." at the
    // start of one could end the SMTP data: both are encoded.
    const bool plain = (c >= 33 && c <= 126 && c != '=' && !(c == '.' && column == 0)) ||
                       (c == ' ' && !at_line_end);
    if (plain) {
      put(std::string(1, static_cast<char>(c)));
    } else {
      put(std::string{'=', kHex[c >> 4], kHex[c & 0x0F]});
    }
  }
  return out;
}

std::string MailDate(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const long offset = tm.tm_gmtoff / 60;
  const long magnitude = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

std::string ComposeMime(const MailMessage& message, std::time_t date,
                        const std::string& message_id) {
  auto mailbox = [](std::string_view name, std::string_view address, std::string_view what) {
    const std::string display = DisplayName(name);
    return display.empty() ? CheckedAddress(address, what)
                           : display + " " + CheckedAddress(address, what);
  };
  std::string mail;
  mail += HeaderLine("Date", MailDate(date));
  mail += HeaderLine("From", mailbox(message.from_name, message.from, "sender"));
  mail += HeaderLine("To", mailbox(message.to_name, message.to, "recipient"));
  mail += HeaderLine("Subject", EncodeHeaderText(message.subject));
  mail += HeaderLine("Message-ID", "<" + message_id + ">");
  mail += HeaderLine("MIME-Version", "1.0");
  mail += HeaderLine("Auto-Submitted", "auto-generated");

  const std::string text_headers = HeaderLine("Content-Type", "text/plain; charset=utf-8") +
                                   HeaderLine("Content-Transfer-Encoding", "quoted-printable");
  if (message.attachments.empty()) {
    return mail + text_headers + "\r\n" + QuotedPrintable(message.text);
  }
  mail +=
      HeaderLine("Content-Type", std::string("multipart/mixed; boundary=\"") + kBoundary + "\"");
  mail += "\r\nThis is a multi-part message in MIME format.\r\n";
  mail += std::string("\r\n--") + kBoundary + "\r\n" + text_headers + "\r\n" +
          QuotedPrintable(message.text) + "\r\n";
  for (const Attachment& attachment : message.attachments) {
    if (!IsPlainHeaderText(attachment.file_name) ||
        attachment.file_name.find_first_of("\"\\") != std::string::npos) {
      throw AppError("invalid attachment file name");
    }
    mail += std::string("--") + kBoundary + "\r\n";
    mail += HeaderLine("Content-Type",
                       attachment.content_type + "; name=\"" + attachment.file_name + "\"");
    mail += HeaderLine("Content-Transfer-Encoding", "base64");
    mail +=
        HeaderLine("Content-Disposition", "attachment; filename=\"" + attachment.file_name + "\"");
    mail += "\r\n" + Base64(attachment.data);
  }
  return mail + "--" + kBoundary + "--\r\n";
}

}  // namespace stempeluhr
