#include "mime_message.h"

#include <algorithm>
#include <vector>

#include "shell/app_error.h"

namespace stempeluhr {
namespace {

// QP never writes "=_" and base64 never writes "_", so this boundary cannot
// occur inside an encoded part.
constexpr char kBoundary[] = "=_stempeluhr_part";
constexpr std::size_t kQuotedPrintableLine = 76;
// RFC 5322 recommends header lines of at most 78 characters.
constexpr std::size_t kHeaderLine = 78;
// An encoded word may have 75 characters (RFC 2047); ours stay within 69 so
// that even "Subject: " and the first word fit a line of 78.
constexpr std::size_t kEncodedWord = kHeaderLine - std::string_view("Subject: ").size();
constexpr std::string_view kWordStart = "=?UTF-8?Q?";
constexpr std::string_view kWordEnd = "?=";

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsAtext(char c) {
  return IsLetterOrDigit(c) ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Plain printable ASCII that folds into lines of 78: no word longer than
// an encoded word may be, and no "=?" that would read as one.
bool IsPlainHeaderText(std::string_view text) {
  std::size_t word = 0;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
    word = c == ' ' ? 0 : word + 1;
    if (word > kEncodedWord) return false;
  }
  return text.find("=?") == std::string_view::npos;
}

// One character (a UTF-8 sequence) in the Q encoding of RFC 2047, with the
// narrow set of literal characters that is allowed in a display name too.
std::string QEncoded(std::string_view character) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const unsigned char first = static_cast<unsigned char>(character.front());
  if (character.size() == 1 && (IsLetterOrDigit(static_cast<char>(first)) ||
                                std::string_view("!*+-/").find(first) != std::string_view::npos)) {
    return std::string(character);
  }
  if (character == " ") return "_";
  std::string out;
  for (unsigned char c : character) out += {'=', kHex[c >> 4], kHex[c & 0x0F]};
  return out;
}

// RFC 2047 encoded words in the Q encoding, separated by blanks (a reader
// joins adjacent words without them). Words are cut only between
// characters, so each decodes on its own into whole characters; Q has no
// padding that a reader could take for the end of the text.
std::string EncodedWords(std::string_view text) {
  constexpr std::size_t kPayload = kEncodedWord - kWordStart.size() - kWordEnd.size();
  std::string words;
  std::string payload;
  auto close_word = [&] {
    if (!words.empty()) words += ' ';
    words += std::string(kWordStart) + payload + std::string(kWordEnd);
    payload.clear();
  };
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = start + 1;
    while (end < text.size() && end - start < 4 &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
      ++end;
    }
    const std::string encoded = QEncoded(text.substr(start, end - start));
    if (payload.size() + encoded.size() > kPayload) close_word();
    payload += encoded;
    start = end;
  }
  if (!payload.empty() || words.empty()) close_word();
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
    if (column + piece.size() > kHeaderLine) {  // also right after the name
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

// A word of a display name that can stand as it is: ASCII letters, digits
// and the other atom characters, short enough for a folded line.
bool IsPlainNameWord(std::string_view word) {
  return !word.empty() && word.size() < kHeaderLine && word.find("=?") == std::string_view::npos &&
         std::all_of(word.begin(), word.end(), IsAtext);
}

// A display name: control characters become blanks and runs of blanks one;
// then plain, quoted, or words that need it encoded. Plain words stay
// between encoded ones, so readers keep the blanks around them; neighbouring
// words that need encoding share encoded words (RFC 2047 readers drop the
// blank between two encoded words).
std::string DisplayName(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += static_cast<char>(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  std::string clean;
  for (const auto& w : words) clean += (clean.empty() ? "" : " ") + w;
  if (clean.empty()) return "";

  if (std::all_of(words.begin(), words.end(), IsPlainNameWord)) return clean;
  if (IsPlainHeaderText(clean) && clean.find_first_of("\"\\") == std::string::npos &&
      clean.size() + 2 < kHeaderLine) {
    return "\"" + clean + "\"";
  }
  std::string phrase;
  std::string run;  // words waiting to be encoded together
  auto flush = [&] {
    if (run.empty()) return;
    phrase += (phrase.empty() ? "" : " ") + EncodedWords(run);
    run.clear();
  };
  for (const auto& w : words) {
    if (IsPlainNameWord(w)) {
      flush();
      phrase += (phrase.empty() ? "" : " ") + w;
    } else {
      run += (run.empty() ? "" : " ") + w;
    }
  }
  flush();
  return phrase;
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
  auto escaped = [](unsigned char c) { return std::string{'=', kHex[c >> 4], kHex[c & 0x0F]}; };
  std::string out;
  std::size_t line_start = 0;
  while (line_start <= text.size()) {
    std::size_t line_end = text.find('\n', line_start);
    const bool last = line_end == std::string_view::npos;
    if (last) line_end = text.size();
    std::string_view line = text.substr(line_start, line_end - line_start);
    if (line.ends_with('\r')) line.remove_suffix(1);

    // Each byte of the source line as it is written: itself or "=XX". A
    // blank at the end of a line would be lost in transport.
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      const bool plain = (c >= 33 && c <= 126 && c != '=') || (c == ' ' && i + 1 < line.size());
      pieces.push_back(plain ? std::string(1, static_cast<char>(c)) : escaped(c));
    }
    // Laid out into output lines with soft breaks ("=" at the end of a line
    // that continues). Only once a piece is known to start an output line is
    // it decided whether it must be escaped: a lone "." there would end the
    // SMTP data (or a sendmail pipe), and "From " starts a new mail in an mbox.
    std::size_t column = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      std::string piece = pieces[i];
      if (column + piece.size() > kQuotedPrintableLine - 1) {
        out += "=\r\n";
        column = 0;
      }
      if (column == 0) {
        const bool from = i + 5 <= pieces.size() && pieces[i] == "F" && pieces[i + 1] == "r" &&
                          pieces[i + 2] == "o" && pieces[i + 3] == "m" && pieces[i + 4] == " ";
        if (piece == "." || from) piece = escaped(static_cast<unsigned char>(piece[0]));
      }
      out += piece;
      column += piece.size();
    }
    if (last) break;
    out += "\r\n";
    line_start = line_end + 1;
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
