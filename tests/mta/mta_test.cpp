// stempeluhr-mailer through a real mail server: the private exim of
// tests/mta/private-exim.sh (STARTTLS with a self-signed certificate made out
// to localhost, EHLO names without a dot refused, delivery into a Maildir)
// and the private MariaDB. The mails that arrive are read with Python's
// `email`; the activation link must activate and the CSV must be the bytes
// the mailer wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/cgi_runner.h"
#include "support/child_process.h"
#include "support/job_rows.h"
#include "support/mail_reading.h"
#include "support/test_database.h"

namespace stempeluhr {
namespace {

using testing::AddJob;
using testing::CgiGet;
using testing::FileText;
using testing::JobState;
using testing::ReadWithPython;
using testing::Spawn;
using testing::TempDir;
using testing::TestDatabase;
using testing::WaitFor;

using Mail = std::map<std::string, std::string>;

constexpr char kPublicUrl[] = "http://localhost/cgi-bin/stempeluhr.cgi/";

std::string EximDir() {
  const char* dir = std::getenv("STEMPELUHR_TEST_EXIM_DIR");
  if (dir == nullptr) throw std::runtime_error("STEMPELUHR_TEST_EXIM_DIR is not set");
  return dir;
}

class MtaTest : public ::testing::Test {
 protected:
  MtaTest() : port_(FileText(EximDir() + "/port")) {
    if (port_.ends_with('\n')) port_.pop_back();
  }

  // Settings for the mailer and the CGI program; `server` is "localhost" or
  // "127.0.0.1".
  std::string Config(const std::string& server, const std::string& extra) {
    return dir_.Write("stempeluhr-" + std::to_string(configs_++) + ".conf",
                      db_.SettingsText() +
                          "\nhome_url = http://localhost/\n"
                          "password_key = mta-test-password-key\n"
                          "session_key = mta-test-session-key\n"
                          "public_url = " +
                          kPublicUrl +
                          "\n"
                          "mail_from = stempeluhr@zeit.example.org\n"
                          "smtp_url = smtp://" +
                          server + ":" + port_ + "\n" + extra);
  }

  // Runs the mailer once; its log.
  std::string RunMailer(const std::string& config) {
    const std::string log = dir_.path() + "/mailer-" + std::to_string(runs_++) + ".log";
    const int code =
        WaitFor(Spawn({STEMPELUHR_MAILER, "--once"},
                      {{"STEMPELUHR_CONFIG", config}, {"TZ", "Europe/Berlin"}}, "", log));
    EXPECT_EQ(code, 0) << FileText(log);
    return FileText(log);
  }

  std::int64_t AddUser(const std::string& name, const std::string& mail) {
    db_.Execute(
        "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `MailAdress`, `CreateTime`) "
        "VALUES (?, 'ABCDEF', 'Z', now(), ?, now())",
        {name, mail});
    const auto user = std::stoll(db_.Value("SELECT `iduser` FROM `user` WHERE `Name` = ?", {name}));
    // Two periods of today for the hours list.
    db_.Execute(
        "INSERT INTO `zeiten` (`iduser`, `inTime`, `mins`, `outTime`) VALUES "
        "(?, CURDATE() + INTERVAL 0 HOUR, 90, CURDATE() + INTERVAL 90 MINUTE), "
        "(?, CURDATE() + INTERVAL 2 HOUR, 45, CURDATE() + INTERVAL 165 MINUTE)",
        {user, user});
    return user;
  }

  // The mails exim delivered to `address`, as Python reads them, waiting up
  // to 10 s for `count` of them (exim delivers just after it accepted).
  std::vector<Mail> Delivered(const std::string& address, std::size_t count) {
    std::vector<std::string> files;
    for (int i = 0; i < 200 && files.size() < count; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      files.clear();
      std::error_code missing;  // before the first delivery
      for (const auto& entry :
           std::filesystem::directory_iterator(EximDir() + "/Maildir/new", missing)) {
        if (FileText(entry.path()).find("\nEnvelope-to: " + address + "\n") != std::string::npos) {
          files.push_back(entry.path());
        }
      }
    }
    std::sort(files.begin(), files.end());  // Maildir names begin with the time
    return files.empty() ? std::vector<Mail>{} : ReadWithPython(files);
  }

  TestDatabase db_;
  TempDir dir_;
  std::string port_;
  int configs_ = 0;
  int runs_ = 0;
};

// The activation link of a mail's text, checked to stand on a line of its
// own and to begin with public_url; "" when there is none.
std::string ActivationPath(std::string text) {
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  std::smatch match;
  if (!std::regex_search(text, match,
                         std::regex("\n(http://[^\n]*/(approve\\?ID=[0-9A-Za-z]+))\n"))) {
    return "";
  }
  return match[1].str().starts_with(kPublicUrl) ? "/" + match[2].str() : "";
}

TEST_F(MtaTest, ActivationAndHoursListArriveOverStartTls) {
  const std::string cert = EximDir() + "/cert.pem";
  static const struct {
    const char* name;
    const char* server;
    std::string settings;
    bool warns;
  } kWays[] = {
      {"unchecked on the loopback", "127.0.0.1", "smtp_tls = required\nsmtp_tls_verify = false\n",
       true},
      {"checked with a CA file", "localhost", "smtp_tls = required\nsmtp_ca_file = " + cert + "\n",
       false},
  };
  for (const auto& way : kWays) {
    SCOPED_TRACE(way.name);
    const std::string address = std::string("mta-") + way.server + "@example.com";
    const std::string config = Config(way.server, way.settings);
    const auto user = AddUser(std::string("Jürgen Schäfer ") + way.server, address);
    const auto activation = AddJob(db_, user, "regmail");
    const auto hours = AddJob(db_, user, "zeitmail3");

    const std::string log = RunMailer(config);
    EXPECT_EQ(log.find("warning: smtp_tls_verify = false") != std::string::npos, way.warns) << log;
    EXPECT_EQ(JobState(db_, activation), (std::vector<std::string>{"set", "NULL", "1", "NULL"}))
        << log;
    EXPECT_EQ(JobState(db_, hours), (std::vector<std::string>{"set", "NULL", "1", "NULL"})) << log;

    auto mails = Delivered(address, 2);
    ASSERT_EQ(mails.size(), 2u);
    for (auto& mail : mails) {
      EXPECT_EQ(mail["problems"], "") << mail["file"];
      EXPECT_EQ(mail["to_name"], std::string("Jürgen Schäfer ") + way.server);
      EXPECT_EQ(mail["from_name"], "Stempeluhr");
    }
    Mail& activation_mail =
        mails[0]["subject"].find("Konto") != std::string::npos ? mails[0] : mails[1];
    Mail& hours_mail = &activation_mail == &mails[0] ? mails[1] : mails[0];
    EXPECT_EQ(activation_mail["subject"], "Stempeluhr: Bitte bestätigen Sie Ihr Konto");
    EXPECT_EQ(hours_mail["subject"], "Stempeluhr: Ihre Stundenliste (alle Monate)");

    // The link, as a reader shows it, activates the account.
    const std::string path = ActivationPath(activation_mail["text"]);
    ASSERT_NE(path, "") << activation_mail["text"];
    EXPECT_NE(CgiGet(config, path).body.find("Account aktiviert Jürgen Schäfer"),
              std::string::npos);
    EXPECT_EQ(db_.Value("SELECT `LastIn` FROM `user` WHERE `iduser` = ?", {user}), "G");

    // The CSV arrives as the file transport writes it for the same job.
    EXPECT_EQ(hours_mail["attachment_name"], "stundenliste.csv");
    const std::string csv = hours_mail["attachment"];
    EXPECT_TRUE(
        csv.starts_with("\xEF\xBB\xBF"
                        "Datum;"))
        << csv;
    EXPECT_NE(csv.find("01:30"), std::string::npos) << csv;
    const std::string outbox = dir_.path() + "/outbox-" + way.server;
    std::filesystem::create_directory(outbox);
    const auto again = AddJob(db_, user, "zeitmail3");
    RunMailer(Config(way.server, "mail_transport = file\nmail_dir = " + outbox + "\n"));
    const auto written = ReadWithPython({outbox + "/job-" + std::to_string(again) + ".eml"});
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(csv, written[0].at("attachment"));
  }
}

TEST_F(MtaTest, RefusedGreetingIsRetriedAndTheDefaultNameIsAccepted) {
  const std::string address = "mta-helo@example.com";
  const auto job = AddJob(db_, AddUser("Helo", address), "regmail");

  // exim refuses "EHLO vm" with 550: the set-up is wrong, not the mail.
  const std::string log =
      RunMailer(Config("localhost", "smtp_ca_file = " + EximDir() + "/cert.pem\nsmtp_helo = vm\n"));
  auto state = JobState(db_, job);
  EXPECT_EQ(state[0] + state[1] + state[2], "NULLNULL1") << log;
  EXPECT_NE(state[3].find("SMTP 550 to HELO (the server refuses the EHLO name; set smtp_helo"),
            std::string::npos)
      << state[3];
  EXPECT_NE(state[3].find("need fully-qualified hostname"), std::string::npos) << state[3];

  db_.Execute("UPDATE `jobs` SET `nextTry` = now() - INTERVAL 1 SECOND WHERE `idjobs` = ?", {job});
  RunMailer(Config("localhost", "smtp_ca_file = " + EximDir() + "/cert.pem\n"));
  EXPECT_EQ(JobState(db_, job), (std::vector<std::string>{"set", "NULL", "2", "NULL"}));
  EXPECT_EQ(Delivered(address, 1).size(), 1u);
}

TEST_F(MtaTest, CertificateProblemsAreNamedAndRetried) {
  const std::string cert = "smtp_ca_file = " + EximDir() + "/cert.pem\n";
  static const struct {
    const char* server;
    std::string settings;
    const char* error;
  } kCases[] = {
      {"localhost", "", "TLS: certificate not trusted: name the CA that signed it in smtp_ca_file"},
      {"127.0.0.1", cert,
       "TLS: name mismatch: the server's certificate is not made out to the host"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    const std::string address = std::string("mta-refused-") + c.server + "@example.com";
    const auto job = AddJob(db_, AddUser(std::string("Refused ") + c.server, address), "regmail");
    const std::string log = RunMailer(Config(c.server, c.settings));
    const auto state = JobState(db_, job);
    EXPECT_EQ(state[0] + state[1] + state[2], "NULLNULL1") << log;
    EXPECT_TRUE(state[3].starts_with(c.error)) << state[3];
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
    EXPECT_TRUE(Delivered(address, 0).empty());
  }
}

}  // namespace
}  // namespace stempeluhr
