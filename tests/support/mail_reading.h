// Reading a mail as a mail program would, for the mailer's tests: header
// lines with folded lines joined, quoted-printable and base64 decoding, and
// Python's `email` package (tests/support/read_mail.py) as a reader that
// real mail programs resemble. Written independently of the mailer's own
// encoders on purpose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace stempeluhr::testing {

// The header lines of a mail, folded lines joined.
inline std::vector<std::string> HeaderLines(const std::string& mail) {
  std::vector<std::string> lines;
  const std::string head = mail.substr(0, mail.find("\r\n\r\n") + 2);
  std::size_t start = 0;
  while (start < head.size()) {
    const auto end = head.find("\r\n", start);
    const std::string line = head.substr(start, end - start);
    if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      lines.back() += line;
    } else {
      lines.push_back(line);
    }
    start = end + 2;
  }
  return lines;
}

inline std::string DecodeQuotedPrintable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && text.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else if (text[i] == '=' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (text[i] != '\r') {
      out += text[i];
    }
  }
  return out;
}

inline std::string DecodeBase64(std::string_view text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const auto value = kDigits.find(c);
    if (value == std::string::npos) continue;  // line breaks, padding
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// What Python's `email` (default policy) reads in each mail file: the fields
// that read_mail.py writes ("subject", "to_name", "text", "attachment",
// "problems", ...), one map per file. Throws when the reader fails.
inline std::vector<std::map<std::string, std::string>> ReadWithPython(
    const std::vector<std::string>& files) {
  std::string command = "/usr/bin/python3 " STEMPELUHR_SOURCE_DIR "/tests/support/read_mail.py";
  for (const auto& file : files) command += " '" + file + "'";  // test paths hold no quote
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    output.append(buffer, n);
  if (pclose(pipe.release()) != 0) throw std::runtime_error("read_mail.py failed: " + output);

  std::vector<std::map<std::string, std::string>> mails;
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t blank = output.find(' ', at);
    const std::size_t newline = output.find('\n', blank);
    const std::string name = output.substr(at, blank - at);
    const std::size_t length = std::stoul(output.substr(blank + 1, newline - blank - 1));
    if (name == "file") mails.emplace_back();
    mails.back()[name] = output.substr(newline + 1, length);
    at = newline + 1 + length + 1;
  }
  return mails;
}

}  // namespace stempeluhr::testing
