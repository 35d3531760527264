/*
 * Splits a script with a state machine over four states: code, quoted text, line comment and block
 * comment. Only code and quoted text add characters to the current statement. A delimiter seen in
 * code ends the statement through finish, which trims it and drops it when empty. A DELIMITER line
 * counts only at a line's start while the current statement is still blank.
 */
#include "sql_script.h"

#include <cctype>

namespace stempeluhr::admin {
namespace {

enum class State { kCode, kQuoted, kLineComment, kBlockComment };

bool IsBlank(std::string_view text) {
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// The new delimiter when `line` is a DELIMITER command (any letter case).
std::string_view DelimiterCommand(std::string_view line) {
  constexpr std::string_view kWord = "delimiter";
  // The word must be followed by white space, so "delimiters" is no command. A rest that trims to
  // nothing returns empty, which the caller treats as no command.
  if (line.size() <= kWord.size() ||
      !std::isspace(static_cast<unsigned char>(line[kWord.size()]))) {
    return {};
  }
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != kWord[i]) return {};
  }
  return Trimmed(line.substr(kWord.size()));
}

// "--" starts a comment only when white space (or the end) follows, as in
// the server: "1--1" is arithmetic.
bool StartsLineComment(std::string_view rest) {
  return rest.starts_with("--") &&
         (rest.size() == 2 || std::isspace(static_cast<unsigned char>(rest[2])));
}

}  // namespace

std::vector<std::string> SqlStatements(std::string_view script) {
  std::vector<std::string> statements;
  std::string delimiter = ";";
  std::string current;
  State state = State::kCode;
  char quote = 0;
  auto finish = [&] {
    const std::string_view statement = Trimmed(current);
    if (!statement.empty()) statements.emplace_back(statement);
    current.clear();
  };

  std::size_t i = 0;
  while (i < script.size()) {
    const std::string_view rest = script.substr(i);
    const char c = script[i];
    switch (state) {
      case State::kCode:
        // Checked at each line start in code state. A DELIMITER line inside a half-written
        // statement is taken as statement text.
        if ((i == 0 || script[i - 1] == '\n') && IsBlank(current)) {
          const std::string_view line = rest.substr(0, rest.find('\n'));
          const std::string_view next = DelimiterCommand(line);
          if (!next.empty()) {
            delimiter = next;
            // Only the command line is skipped; its newline is left for the next pass.
            i += line.size();
            continue;
          }
        }
        // The delimiter is tested before quotes and comments, and only in code state. With
        // delimiter "$$", a ";" inside a trigger body stays part of the statement.
        if (rest.starts_with(delimiter)) {
          finish();
          i += delimiter.size();
          continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
          state = State::kQuoted;
          quote = c;
        } else if (c == '#' || StartsLineComment(rest)) {
          state = State::kLineComment;
          ++i;
          continue;
        } else if (rest.starts_with("/*")) {
          state = State::kBlockComment;
          i += 2;
          continue;
        }
        // Reached for ordinary characters and for an opening quote, which is kept in the
        // statement.
        current += c;
        ++i;
        break;
      case State::kQuoted:
        current += c;
        ++i;
        // A backslash escapes the next character in texts, not in names.
        if (c == '\\' && quote != '`' && i < script.size()) {
          current += script[i++];
        } else if (c == quote) {
          state = State::kCode;  // a doubled quote enters again at once
        }
        break;
      case State::kLineComment:
        if (c == '\n') {
          state = State::kCode;
          // The newline ending a line comment is kept, so the lines before and after it stay
          // separated.
          current += c;
        }
        ++i;
        break;
      case State::kBlockComment:
        if (rest.starts_with("*/")) {
          state = State::kCode;
          current += ' ';
          i += 2;
        } else {
          ++i;
        }
        break;
    }
  }
  // The text after the last delimiter becomes the final statement; only white space adds nothing.
  finish();
  return statements;
}

}  // namespace stempeluhr::admin
