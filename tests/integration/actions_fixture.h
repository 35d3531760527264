// The fixture of the tests that drive the web program's actions end to end:
// the program run as a web server runs it, against a fresh database on the
// private MariaDB server, in both modes (a CGI process per request, or all
// requests of a test through one FastCGI worker), with small templates of
// its own so that every message is checked exactly.
#pragma once

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include "security/password_cipher.h"
#include "security/session_id.h"
#include "security/session_signature.h"
#include "support/cgi_runner.h"
#include "support/fastcgi_client.h"
#include "support/test_database.h"

namespace stempeluhr::testing {

constexpr char kSessionKey[] = "test-session-key";
constexpr char kPasswordKey[] = "0123456789abcdef";

enum class Mode { kCgi, kFastCgi };
inline void PrintTo(Mode mode, std::ostream* out) { *out << (mode == Mode::kCgi ? "CGI" : "FastCGI"); }

class ActionsTest : public ::testing::TestWithParam<Mode> {
 protected:
  ActionsTest() {
    // Small templates of our own so that every message is checked exactly;
    // the whole visit below runs on the shipped ones.
    templates_.Write("dialog.html", "<p>%s</p>");
    templates_.Write("expired.html", "<x>%s</x>");
    templates_.Write("redo.html", "<i>%s</i>");
    templates_.Write("Kommen.html", "K|%s|%s|%s|%s|%s");
    templates_.Write("Gehen.html", "G|%s|%s|%s|%s|%s");
    templates_.Write("forgotten.html", "V|%s|%s|%s|%s|%s|%s|%s");
    templates_.Write("terminal.html", "T|%s|%s|%s|%s");
    templates_.Write("terminal-leave.html", "TL|%s|%s|%s|%s|%s|%s");
    templates_.Write("select.html", "S|%s|%s|%s");
    templates_.Write("password.html", "P|%s");
    templates_.Write("reset.html", "R|%s");
    templates_.Write("forgot.html", "F");
    templates_.Write("logout.html", "L");
    templates_.Write("hours.html", "H|%1:s");
    config_ = WriteConfig("stempeluhr.conf", db_.SettingsText());
  }

  std::string WriteConfig(const std::string& name, const std::string& db_lines) {
    return dir_.Write(name, "home_url = /\nsession_key = " + std::string(kSessionKey) +
                                "\npassword_key = " + kPasswordKey + "\n" + db_lines);
  }

  CgiOutput Get(std::string_view path_and_query, Environment env = {}) {
    return Run("GET", path_and_query, "", std::move(env));
  }
  CgiOutput Post(std::string_view path, std::string_view body, Environment env = {}) {
    return Run("POST", path, body, std::move(env));
  }
  CgiOutput Run(const char* method, std::string_view path_and_query, std::string_view body,
                Environment env) {
    const size_t question = path_and_query.find('?');
    env.emplace("STEMPELUHR_CONFIG", config_);
    env.emplace("REQUEST_METHOD", method);
    env.emplace("PATH_INFO", std::string(path_and_query.substr(0, question)));
    if (question != std::string_view::npos) {
      env.emplace("QUERY_STRING", std::string(path_and_query.substr(question + 1)));
    }
    env.emplace("REMOTE_ADDR", "192.0.2.7");
    if (std::string(method) == "POST") {
      env.emplace("CONTENT_TYPE", "application/x-www-form-urlencoded");
      env.emplace("CONTENT_LENGTH", std::to_string(body.size()));
    }
    if (GetParam() == Mode::kCgi) return RunCgi(env, body, templates_dir_);
    return Server().Request(env, body);
  }

  void SetUp() override {
    if (GetParam() == Mode::kFastCgi) Server();  // before any test starts threads
  }

  // The one worker of this test, started in the template folder; a test
  // that switches folders gets a worker there.
  FastCgiServer& Server() {
    if (!server_ || server_->working_dir() != templates_dir_) {
      server_.reset();
      server_ = std::make_unique<FastCgiServer>(templates_dir_);
    }
    return *server_;
  }

  // The user row's session counter as an identifier carries it; 0 for no row.
  std::uint64_t CounterOf(std::int64_t user) {
    const auto rows = db_.Query("SELECT SessionCounter FROM `user` WHERE iduser = ?", {user});
    return rows.empty() ? 0 : std::stoull(rows[0][0]);
  }

  // The identifier the login (or the mail process, for "Z") would have
  // issued `seconds_ago` seconds ago (negative: ahead of now), signed with
  // the row's current session counter: by default one that books the clock
  // event, or for state "Z" an activation link.
  std::string Identifier(const std::string& state, std::int64_t user, std::int64_t seconds_ago = 0,
                         bool sign = true, std::optional<IdentifierPurpose> purpose = {}) {
    const std::time_t issued = std::time(nullptr) - seconds_ago;
    const std::string id = CodeSessionID(state, std::to_string(user), LocalClockAt(issued));
    const IdentifierPurpose chosen = purpose.value_or(
        state == "Z" ? IdentifierPurpose::kActivation : IdentifierPurpose::kClock);
    return sign ? SignSessionID(id, {issued, chosen, CounterOf(user)}, kSessionKey) : id;
  }
  // A reset link as the mail process signs it, `seconds_ago` seconds ago.
  std::string ResetLink(std::int64_t user, std::int64_t seconds_ago = 0) {
    const auto row = db_.Query("SELECT LastIn, PasswordChanges, pwd FROM `user` WHERE iduser = ?",
                               {user})[0];
    const std::time_t issued = std::time(nullptr) - seconds_ago;
    return SignSessionID(CodeSessionID(row[0], std::to_string(user), LocalClockAt(issued)),
                         {issued, IdentifierPurpose::kPasswordReset,
                          PasswordResetBinding(row[1], row[2])},
                         kSessionKey);
  }

  std::string ConfirmationLink(std::int64_t user, const std::string& address) {
    const std::time_t now = std::time(nullptr);
    return SignSessionID(CodeSessionID("G", std::to_string(user), LocalClockAt(now)),
                         {now, IdentifierPurpose::kMailConfirmation,
                          MailConfirmationBinding(address)},
                         kSessionKey);
  }

  // The identifier of the visit's other pages (report, hours, password).
  std::string View(const std::string& state, std::int64_t user, std::int64_t seconds_ago = 0) {
    return Identifier(state, user, seconds_ago, true, IdentifierPurpose::kView);
  }

  // Seconds ago for an identifier `minutes` old as the actions count age (a
  // begun minute counts whole), with room for the run of the program.
  static std::int64_t MinutesAgo(int minutes) { return minutes * 60 - 15; }

  // Runs `request` again when the minute of the clock changed on the way: a
  // refused identifier's page shows the age of its 14 digits.
  template <typename Request>
  CgiOutput InOneMinute(Request request) {
    for (;;) {
      const int before = MinuteOfMonth(LocalClock());
      CgiOutput out = request();
      if (MinuteOfMonth(LocalClock()) == before) return out;
    }
  }

  std::int64_t AddUser(const std::string& name, const std::string& password,
                       const std::string& state, const std::string& mail = "a@example.org") {
    db_.Execute(
        "INSERT INTO `user` (Name, pwd, LastIn, LastTime, TotalTime, MailAdress, CreateTime) "
        "VALUES (?, ?, ?, now(), 0, ?, now())",
        {name, Encrypt(password, kPasswordKey), state, mail});
    return std::stoll(db_.Value("SELECT iduser FROM `user` WHERE Name = ?", {name}));
  }

  std::string Login(const std::string& name, const std::string& password) {
    return Post("/welcome", FormBody({{"usertxt", name}, {"passtxt", password}})).body;
  }

  // From here on, the settings say password_storage = argon2id (a new file:
  // a kept worker reads settings again when their path changes).
  void UseArgon2id() {
    config_ = WriteConfig("argon2id.conf", "password_storage = argon2id\n" + db_.SettingsText());
  }

  std::string StoredPassword(const std::string& name) {
    return db_.Value("SELECT pwd FROM `user` WHERE Name = ?", {name});
  }

  TestDatabase db_;
  TempDir dir_;
  TempDir templates_;
  std::string templates_dir_ = templates_.path();
  std::string config_;
  std::unique_ptr<FastCgiServer> server_;  // ends before the database goes
};

// The first signed identifier on a page (on a clock page, the one that
// books) and the last (on a clock page, the one of the visit's other pages).
inline std::string FirstIdentifier(const std::string& page) {
  std::smatch match;
  static const std::regex kId("[0-9]{38}[0-9a-f]{16}");
  return std::regex_search(page, match, kId) ? match.str() : "";
}
inline std::string LastIdentifier(const std::string& page) {
  static const std::regex kId("[0-9]{38}[0-9a-f]{16}");
  std::string last;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), kId); it != std::sregex_iterator();
       ++it) {
    last = it->str();
  }
  return last;
}

inline std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
  return info.param == Mode::kCgi ? "Cgi" : "FastCgi";
}

}  // namespace stempeluhr::testing
