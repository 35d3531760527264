// stempeluhr-mailer against a real database and a real SMTP listener on
// 127.0.0.1 (tests/support/smtp_listener.py) or its file transport: the
// activation, password reset and address confirmation mails and their signed
// links, the notice of an address change, retries and refusals, two mailers
// sharing one queue, the hours list, stored values that try to add a mail
// header, and the removal of expired sign-in attempts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "security/session_signature.h"
#include "support/cgi_runner.h"
#include "support/child_process.h"
#include "support/job_rows.h"
#include "support/mail_reading.h"
#include "support/test_database.h"

namespace stempeluhr {
namespace {

using testing::AddJob;
using testing::CgiGet;
using testing::DecodeBase64;
using testing::DecodeQuotedPrintable;
using testing::FileText;
using testing::HeaderLines;
using testing::JobState;
using testing::ReadWithPython;
using testing::Spawn;
using testing::TempDir;
using testing::TestDatabase;
using testing::WaitFor;

constexpr char kSessionKey[] = "mailer-test-session-key";
constexpr char kPublicUrl[] = "http://localhost/cgi-bin/stempeluhr.cgi/";

// The SMTP listener: started with a list of DATA answers, stopped by its
// destructor. Mails() are the accepted mails in the order they arrived.
class SmtpListener {
 public:
  explicit SmtpListener(const std::string& answers = "") {
    const std::string port_file = dir_.path() + "/port";
    std::vector<std::string> argv = {"/usr/bin/python3", STEMPELUHR_SMTP_LISTENER,
                                     dir_.path() + "/mails"};
    if (!answers.empty()) argv.push_back("--answers=" + answers);
    std::filesystem::create_directory(dir_.path() + "/mails");
    pid_ = Spawn(argv, {}, port_file, dir_.path() + "/listener.log");
    for (int i = 0; i < 200 && port_.empty(); ++i) {
      const std::string text = FileText(port_file);
      if (text.ends_with("\n"))
        port_ = text.substr(0, text.size() - 1);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (port_.empty()) {
      throw std::runtime_error("SMTP listener did not start: " +
                               FileText(dir_.path() + "/listener.log"));
    }
  }
  ~SmtpListener() {
    kill(pid_, SIGTERM);
    WaitFor(pid_);
  }
  SmtpListener(const SmtpListener&) = delete;
  SmtpListener& operator=(const SmtpListener&) = delete;

  std::string Url() const { return "smtp://127.0.0.1:" + port_; }

  struct Mail {
    std::string content;
    std::string recipients;
  };
  std::vector<Mail> Mails() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/mails")) {
      if (entry.path().extension() == ".eml") names.push_back(entry.path().stem());
    }
    std::sort(names.begin(), names.end());
    std::vector<Mail> mails;
    for (const auto& name : names) {
      const std::string base = dir_.path() + "/mails/" + name;
      mails.push_back({FileText(base + ".eml"), FileText(base + ".rcpt")});
    }
    return mails;
  }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string port_;
};

// A mail server that never answers: connections are taken by the kernel
// (the backlog) and then wait for a greeting that does not come, so a mailer
// stays inside its send until its SMTP time limit.
class SilentServer {
 public:
  SilentServer() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on the loopback");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string Url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_ = 0;
};

std::string Header(const std::string& mail, const std::string& name) {
  for (const auto& header : HeaderLines(mail)) {
    if (header.starts_with(name + ": ")) return header.substr(name.size() + 2);
  }
  return "";
}

// The text part of a mail (plain or the first part of a multipart one).
std::string BodyText(const std::string& mail) {
  std::string body = mail.substr(mail.find("\r\n\r\n") + 4);
  const auto part = body.find("Content-Transfer-Encoding: quoted-printable\r\n\r\n");
  if (part != std::string::npos) {
    body = body.substr(part + 47);
    body = body.substr(0, body.find("\r\n--=_stempeluhr_part"));
  }
  return DecodeQuotedPrintable(body);
}

std::string Attachment(const std::string& mail) {
  const auto part = mail.find("Content-Disposition: attachment");
  if (part == std::string::npos) return "";
  const auto start = mail.find("\r\n\r\n", part) + 4;
  return DecodeBase64(mail.substr(start, mail.find("--=_stempeluhr_part--") - start));
}

// The mailer runs in Europe/Berlin (its TZ); so does this process, so that
// the rows the test writes with now() carry the wall-clock time of the
// mailer's database session.
struct BerlinProcessZone {
  BerlinProcessZone() {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
};

class MailerTest : private BerlinProcessZone, public ::testing::Test {
 protected:
  // A settings file for the mailer and the CGI program alike.
  std::string Config(const std::string& smtp_url, const std::string& extra = "") {
    return dir_.Write("stempeluhr.conf", db_.SettingsText() +
                                             "\nhome_url = http://localhost/\n"
                                             "password_key = mailer-test-password-key\n"
                                             "session_key = " +
                                             kSessionKey +
                                             "\n"
                                             "public_url = " +
                                             kPublicUrl +
                                             "\n"
                                             "mail_from = stempeluhr@example.org\n"
                                             "smtp_url = " +
                                             smtp_url +
                                             "\n"
                                             "max_attempts = 3\n" +
                                             extra);
  }

  struct Run {
    int exit_code;
    std::string log;
  };
  Run RunMailer(const std::string& config, std::vector<std::string> args = {"--once"}) {
    const std::string log = dir_.path() + "/mailer-" + std::to_string(runs_++) + ".log";
    args.insert(args.begin(), STEMPELUHR_MAILER);
    const int code =
        WaitFor(Spawn(args, {{"STEMPELUHR_CONFIG", config}, {"TZ", "Europe/Berlin"}}, "", log));
    return {code, FileText(log)};
  }

  std::int64_t AddUser(const std::string& name, const std::string& mail,
                       const std::string& last_in = "Z") {
    db_.Execute(
        "INSERT INTO `user` (`Name`, `pwd`, `LastIn`, `LastTime`, `MailAdress`, `CreateTime`) "
        "VALUES (?, 'ABCDEF', ?, now(), ?, now())",
        {name, last_in, mail});
    return std::stoll(db_.Value("SELECT `iduser` FROM `user` WHERE `Name` = ?", {name}));
  }

  // Lets a job that waits for its next try become due now.
  void MakeDue(std::int64_t job) {
    db_.Execute("UPDATE `jobs` SET `nextTry` = now() - INTERVAL 1 SECOND WHERE `idjobs` = ?",
                {job});
  }

  TestDatabase db_;
  TempDir dir_;
  int runs_ = 0;
};

TEST_F(MailerTest, ActivationMailCarriesALinkThatActivates) {
  SmtpListener listener;
  const std::string config = Config(listener.Url());
  const auto user = AddUser("Anna Müller", "anna@example.com");
  db_.Execute("UPDATE `user` SET `SessionCounter` = 7 WHERE `iduser` = ?", {user});
  const auto job = AddJob(db_, user, "regmail");

  const std::time_t before = std::time(nullptr);
  const Run run = RunMailer(config);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_NE(run.log.find("job " + std::to_string(job) + " regmail user " + std::to_string(user) +
                         ": sent"),
            std::string::npos)
      << run.log;
  EXPECT_EQ(JobState(db_, job), (std::vector<std::string>{"set", "NULL", "1", "NULL"}));

  const auto mails = listener.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].recipients, "anna@example.com\n");
  EXPECT_EQ(Header(mails[0].content, "To"), "Anna =?UTF-8?Q?M=C3=BCller?= <anna@example.com>");
  EXPECT_EQ(Header(mails[0].content, "From"), "Stempeluhr <stempeluhr@example.org>");
  EXPECT_NE(Header(mails[0].content, "Date"), "");
  EXPECT_NE(Header(mails[0].content, "Message-ID"), "");
  const std::string text = BodyText(mails[0].content);
  EXPECT_TRUE(text.starts_with("Hallo Anna Müller,\n")) << text;

  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, std::regex("approve\\?ID=([0-9a-f]+)"))) << text;
  const std::string id = match[1];
  char expected_prefix[16];
  std::snprintf(expected_prefix, sizeof expected_prefix, "38%06lld", static_cast<long long>(user));
  EXPECT_TRUE(id.starts_with(expected_prefix)) << id;
  EXPECT_EQ(id.size(), kSignedIdentifierSize);
  // Signed as the login signs: the time it was made, its purpose and the
  // row's session counter.
  const std::optional<IdentifierStamp> stamp = CheckSessionSignature(id, kSessionKey);
  ASSERT_TRUE(stamp.has_value()) << id;
  EXPECT_GE(stamp->issued_at, before);
  EXPECT_LE(stamp->issued_at, after);
  EXPECT_EQ(stamp->purpose, IdentifierPurpose::kActivation);
  EXPECT_EQ(std::to_string(stamp->binding),
            db_.Value("SELECT `SessionCounter` FROM `user` WHERE `iduser` = ?", {user}));
  EXPECT_NE(text.find(std::string(kPublicUrl) + "approve?ID=" + id + "\n"), std::string::npos);

  const auto page = CgiGet(config, "/approve?ID=" + id);
  EXPECT_NE(page.body.find("Account aktiviert Anna Müller"), std::string::npos) << page.raw;
  EXPECT_EQ(db_.Value("SELECT `LastIn` FROM `user` WHERE `iduser` = ?", {user}), "G");

  // Done is done: the next run sends nothing.
  RunMailer(config);
  EXPECT_EQ(listener.Mails().size(), 1u);
}

TEST_F(MailerTest, JobsThatCannotBeDoneFailOnceWithTheirReason) {
  SmtpListener listener;
  const std::string config = Config(listener.Url());
  const auto active = AddUser("aktiv", "aktiv@example.com", "G");
  const auto no_mail = AddUser("ohne", "");
  const auto bad_mail = AddUser("kaputt", "kaputt@example.com\r\nBcc: eve@example.net");
  const auto new_account = AddUser("neu", "neu@example.com");
  const auto bad_waiting = AddUser("wartet", "wartet@example.com", "G");
  db_.Execute(
      "UPDATE `user` SET `NewMailAdress` = 'x@example.org>, eve@example.net' "
      "WHERE `iduser` = ?",
      {bad_waiting});
  static const struct {
    std::int64_t user;
    const char* action;
    const char* reason;
  } kCases[] = {
      {active, "regmail", "account is no longer waiting for activation (state \"G\")"},
      {999999, "regmail", "no user 999999"},
      {no_mail, "regmail", "the account has no mail address"},
      {bad_mail, "zeitmail1", "invalid mail address"},
      {active, "zeitmail9", "unknown report period \"9\""},
      {active, "zeitmail99", "unknown report period \"99\""},
      {active, "zeitmail", "unknown report period \"\""},
      {active, "putzmail", "unknown job kind \"putzmail\""},
      {new_account, "pwreset", "account is not activated"},
      // Nothing waits for confirmation: no link to mail, and a notice could
      // only reach the address the change has already become.
      {active, "mailchange", "no address waiting for confirmation"},
      {active, "mailnotice",
       "no address waiting for confirmation (the change was confirmed before the notice went "
       "out)"},
      {bad_waiting, "mailchange", "invalid mail address"},
  };
  std::vector<std::int64_t> jobs;
  for (const auto& c : kCases) jobs.push_back(AddJob(db_, c.user, c.action));

  for (int run = 0; run < 2; ++run) {  // the second run must not retry any of them
    const Run mailer = RunMailer(config);
    ASSERT_EQ(mailer.exit_code, 0);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      SCOPED_TRACE(kCases[i].action);
      EXPECT_EQ(JobState(db_, jobs[i]),
                (std::vector<std::string>{"NULL", "set", "1", kCases[i].reason}));
      // The log says which job failed and why, once.
      const std::string line = "stempeluhr-mailer: job " + std::to_string(jobs[i]) + " " +
                               kCases[i].action + " user " + std::to_string(kCases[i].user) +
                               ": failed: " + kCases[i].reason + "\n";
      EXPECT_EQ(mailer.log.find(line) != std::string::npos, run == 0) << mailer.log;
    }
  }
  EXPECT_TRUE(listener.Mails().empty());
}

TEST_F(MailerTest, TemporaryRefusalIsRetriedLaterAndSentOnce) {
  SmtpListener listener("451");
  const std::string config = Config(listener.Url(), "retry_seconds = 120\n");
  const auto job = AddJob(db_, AddUser("berta", "berta@example.com"), "regmail");

  const Run first = RunMailer(config);
  EXPECT_NE(first.log.find("attempt 1 of 3 failed, next try in 120 s: SMTP 451"), std::string::npos)
      << first.log;
  auto state = JobState(db_, job);
  EXPECT_EQ(state[0] + state[1] + state[2], "NULLNULL1");
  EXPECT_NE(state[3].find("451"), std::string::npos) << state[3];
  EXPECT_EQ(db_.Value("SELECT `nextTry` BETWEEN now() + INTERVAL 100 SECOND AND now() + INTERVAL "
                      "120 SECOND FROM `jobs` WHERE `idjobs` = ?",
                      {job}),
            "1");

  RunMailer(config);  // not due yet
  EXPECT_EQ(JobState(db_, job)[2], "1");
  EXPECT_TRUE(listener.Mails().empty());

  MakeDue(job);
  RunMailer(config);
  EXPECT_EQ(listener.Mails().size(), 1u);
  EXPECT_EQ(JobState(db_, job), (std::vector<std::string>{"set", "NULL", "2", "NULL"}));
}

TEST_F(MailerTest, UnreachableServerIsRetriedUpToTheLimit) {
  // Nothing listens on port 1 of the loopback: connection refused.
  const std::string config = Config("smtp://127.0.0.1:1", "max_attempts = 2\n");
  const auto job = AddJob(db_, AddUser("carla", "carla@example.com"), "regmail");
  RunMailer(config);
  auto state = JobState(db_, job);
  EXPECT_EQ(state[0] + state[1] + state[2], "NULLNULL1");
  MakeDue(job);
  const Run last = RunMailer(config);
  state = JobState(db_, job);
  EXPECT_EQ(state[0] + state[1] + state[2], "NULLset2");
  EXPECT_TRUE(state[3].starts_with("gave up after 2 attempts: ")) << state[3];
  EXPECT_NE(last.log.find("failed, gave up after 2 attempts"), std::string::npos) << last.log;
}

TEST_F(MailerTest, RequiredTlsFromAServerWithoutStartTlsIsRetried) {
  SmtpListener listener;  // offers no STARTTLS
  const std::string config = Config(listener.Url(), "smtp_tls = required\n");
  const auto job = AddJob(db_, AddUser("erna", "erna@example.com"), "regmail");
  const Run run = RunMailer(config);
  const auto state = JobState(db_, job);
  EXPECT_EQ(state[0] + state[1] + state[2], "NULLNULL1") << run.log;
  EXPECT_TRUE(state[3].starts_with("TLS refused: the server does not offer STARTTLS")) << state[3];
  EXPECT_TRUE(listener.Mails().empty());
}

TEST_F(MailerTest, PermanentRefusalMarksTheJobFailed) {
  SmtpListener listener("550");
  const std::string config = Config(listener.Url());
  const auto job = AddJob(db_, AddUser("dora", "dora@example.com"), "regmail");
  RunMailer(config);
  const auto state = JobState(db_, job);
  EXPECT_EQ(state[0] + state[1] + state[2], "NULLset1");
  EXPECT_NE(state[3].find("550"), std::string::npos) << state[3];
  MakeDue(job);  // even when due again, a failed job stays failed
  RunMailer(config);
  EXPECT_EQ(JobState(db_, job)[2], "1");
  EXPECT_TRUE(listener.Mails().empty());
}

TEST_F(MailerTest, TwoMailersAtOnceSendEachJobOnce) {
  SmtpListener listener;
  const std::string config = Config(listener.Url());
  constexpr int kJobs = 40;
  std::set<std::int64_t> jobs;
  for (int i = 0; i < kJobs; ++i) {
    jobs.insert(
        AddJob(db_, AddUser("user" + std::to_string(i), "u" + std::to_string(i) + "@example.com"),
               "regmail"));
  }
  std::vector<pid_t> mailers;
  for (int i = 0; i < 2; ++i) {
    mailers.push_back(Spawn({STEMPELUHR_MAILER, "--once"}, {{"STEMPELUHR_CONFIG", config}}, "",
                            dir_.path() + "/twin-" + std::to_string(i) + ".log"));
  }
  for (pid_t pid : mailers) EXPECT_EQ(WaitFor(pid), 0);

  // The Message-ID names the job: "stempeluhr.<job>.<attempt>...".
  std::multiset<std::int64_t> mailed;
  for (const auto& mail : listener.Mails()) {
    std::smatch match;
    const std::string id = Header(mail.content, "Message-ID");
    ASSERT_TRUE(std::regex_search(id, match, std::regex("^<stempeluhr\\.([0-9]+)\\.1\\."))) << id;
    mailed.insert(std::stoll(match[1]));
  }
  EXPECT_EQ(mailed.size(), static_cast<std::size_t>(kJobs));
  EXPECT_EQ(std::set<std::int64_t>(mailed.begin(), mailed.end()), jobs);
  EXPECT_EQ(
      db_.Value("SELECT count(*) FROM `jobs` WHERE `sentTime` IS NOT NULL AND `attempts` = 1"),
      std::to_string(kJobs));
  const std::string logs =
      FileText(dir_.path() + "/twin-0.log") + FileText(dir_.path() + "/twin-1.log");
  EXPECT_EQ(std::count(logs.begin(), logs.end(), '\n'), kJobs) << logs;
}

TEST_F(MailerTest, HoursListWithMidnightDaylightSavingAndOpenPeriod) {
  SmtpListener listener;
  const std::string config = Config(listener.Url());
  const auto user = AddUser("erika", "erika@example.com", "K");
  for (const auto& [in, out, mins] : std::vector<std::tuple<std::string, std::string, int>>{
           {"2025-10-24 08:00:00", "2025-10-24 16:30:00", 510},
           {"2025-10-25 22:00:00", "2025-10-26 06:00:00", 480},  // summer time ends
           {"2025-10-27 23:30:00", "2025-10-28 01:00:00", 90},
           {"2025-10-29 08:00:00", "2025-10-29 21:00:00", 780},  // "Gehen" forgotten
       }) {
    db_.Execute("INSERT INTO `zeiten` (`iduser`, `inTime`, `mins`, `outTime`) VALUES (?, ?, ?, ?)",
                {user, in, std::int64_t{mins}, out});
  }
  db_.Execute(
      "INSERT INTO `zeiten` (`iduser`, `inTime`, `mins`) VALUES (?, now() - INTERVAL 2 "
      "HOUR, 0)",
      {user});
  const auto all = AddJob(db_, user, "zeitmail3");
  const auto month = AddJob(db_, user, "zeitmail1");
  ASSERT_EQ(RunMailer(config).exit_code, 0);
  EXPECT_EQ(JobState(db_, all)[0], "set");
  EXPECT_EQ(JobState(db_, month)[0], "set");

  const auto mails = listener.Mails();
  ASSERT_EQ(mails.size(), 2u);
  const std::string text = BodyText(mails[0].content);
  for (const char* line : {
           "24.10.2025  08:00   16:30             08:30\n",
           "            Summe 24.10.2025          08:30\n",
           "25.10.2025  22:00   26.10.2025 06:00  09:00  (gespeichert: 480 Min.)\n",
           "            Summe 25.10.2025          09:00\n",
           "27.10.2025  23:30   28.10.2025 01:00  01:30\n",
           "            Summe 27.10.2025          01:30\n",
           "29.10.2025  08:00   21:00             13:00\n"
           "            Gehen vergessen? Bitte melden Sie sich bei der Verwaltung.\n"
           "            Summe 29.10.2025          13:00\n"
           "            Hinweis: Mehr als 10 Stunden\n"
           "            Hinweis: Pause zu kurz (0 von 45 Minuten)\n",
           "   läuft             02:00  (läuft, bis jetzt gerechnet)\n",
           "Gesamt                                34:00 (34,00 Stunden)\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "in:\n" << text;
  }
  EXPECT_NE(Header(mails[0].content, "Content-Type").find("multipart/mixed"), std::string::npos);
  const std::string csv = Attachment(mails[0].content);
  // One row per period and nothing else: the columns add up to the total.
  // The working-time marks of a day stand in the row of its first period.
  EXPECT_TRUE(
      csv.starts_with("\xEF\xBB\xBF"
                      "Datum;Kommen;Gehen;Minuten;Stunden;Hinweise\r\n"
                      "24.10.2025;08:00;16:30;510;8,50;Pause zu kurz (0 von 30 Minuten)\r\n"
                      "25.10.2025;22:00;26.10.2025 06:00;540;9,00;Pause zu kurz (0 von 30 "
                      "Minuten)\r\n"
                      "27.10.2025;23:30;28.10.2025 01:00;90;1,50;\r\n"
                      "29.10.2025;08:00;21:00;780;13,00;Mehr als 10 Stunden, Pause zu kurz (0 "
                      "von 45 Minuten)\r\n"))
      << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 6) << csv;
  EXPECT_NE(csv.find(";läuft;120;2,00;\r\n"), std::string::npos) << csv;

  // "1": the current month only: the rows of October 2025 are not in it, the
  // open period is (unless it began last month, in the first two hours).
  const std::string month_text = BodyText(mails[1].content);
  EXPECT_EQ(month_text.find("24.10.2025") == std::string::npos,
            db_.Value("SELECT DATE_FORMAT(now(), '%Y-%m')") != "2025-10");
  EXPECT_EQ(month_text.find("läuft") != std::string::npos,
            db_.Value("SELECT DATE_FORMAT(now() - INTERVAL 2 HOUR, '%Y-%m') = "
                      "DATE_FORMAT(now(), '%Y-%m')") == "1")
      << month_text;
}

TEST_F(MailerTest, NameWithLineBreakCannotAddAHeader) {
  SmtpListener listener;
  const std::string config = Config(listener.Url());
  AddJob(db_, AddUser("Eve\r\nBcc: victim@example.net", "eve@example.com"), "regmail");
  RunMailer(config);
  const auto mails = listener.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].recipients, "eve@example.com\n");
  for (const auto& header : HeaderLines(mails[0].content)) EXPECT_FALSE(header.starts_with("Bcc"));
  EXPECT_EQ(Header(mails[0].content, "To"), "\"Eve Bcc: victim@example.net\" <eve@example.com>");
}

TEST_F(MailerTest, FileTransportWritesMailsAndLogsTheirLinks) {
  const std::string mail_dir = dir_.path() + "/outbox";
  const std::string config =
      Config("smtp://unused.invalid", "mail_transport = file\nmail_dir = " + mail_dir + "\n");
  const auto fresh = AddUser("frida", "frida@example.com");
  const auto active = AddUser("greta", "greta@example.com", "G");
  db_.Execute("UPDATE `user` SET `NewMailAdress` = 'greta@example.net' WHERE `iduser` = ?",
              {active});
  const struct {
    std::int64_t user;
    const char* action;
    const char* logged;  // what the log line adds after "sent (...)"; "" for no link
  } kCases[] = {
      {fresh, "regmail", "; activation link: "},
      {active, "pwreset", "; reset link: "},
      {active, "mailchange", "; confirmation link: "},
      {active, "mailnotice", ""},
  };
  std::vector<std::int64_t> jobs;
  for (const auto& c : kCases) jobs.push_back(AddJob(db_, c.user, c.action));
  const Run run = RunMailer(config);
  EXPECT_EQ(run.exit_code, 0) << run.log;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(kCases[i].action);
    const std::string mail = FileText(mail_dir + "/job-" + std::to_string(jobs[i]) + ".eml");
    std::smatch line;
    ASSERT_TRUE(
        std::regex_search(run.log, line,
                          std::regex("job " + std::to_string(jobs[i]) +
                                     " [a-z]+ user [0-9]+: sent \\(written to [^)]*\\)(.*)")))
        << run.log;
    const std::string tail = line[1];
    if (*kCases[i].logged == '\0') {
      EXPECT_EQ(tail, "");
    } else {
      ASSERT_TRUE(tail.starts_with(kCases[i].logged)) << tail;
      const std::string link = tail.substr(std::strlen(kCases[i].logged));
      EXPECT_NE(BodyText(mail).find("\n" + link + "\n"), std::string::npos) << link;
    }
    EXPECT_EQ(JobState(db_, jobs[i])[0], "set");
  }
}

// The signed identifier of the link to `route` in a mail's text; empty when
// there is none.
std::string LinkId(const std::string& text, const std::string& route) {
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(route + "\\?ID=([0-9a-f]+)"))) return "";
  return match[1];
}

// A polling mailer reads its settings again when the file changes and on
// SIGHUP, as the web program's workers do: a changed setting (here the mail
// folder) counts without a restart, and a file it cannot read leaves the
// previous settings in force.
TEST_F(MailerTest, APollingMailerFollowsItsSettingsFile) {
  const std::string first = dir_.path() + "/first";
  const std::string second = dir_.path() + "/second";
  const auto settings_for = [&](const std::string& folder) {
    return Config("smtp://unused.invalid",
                  "mail_transport = file\nmail_dir = " + folder + "\npoll_seconds = 1\n");
  };
  const std::string config = settings_for(first);
  const std::string log = dir_.path() + "/polling.log";
  const pid_t mailer = Spawn({STEMPELUHR_MAILER}, {{"STEMPELUHR_CONFIG", config}}, "", log);
  const auto user = AddUser("Rita", "rita@example.com", "G");
  // Waits up to 20 s for the mail of `job` in `folder`.
  const auto mailed = [&](std::int64_t job, const std::string& folder) {
    const std::string file = folder + "/job-" + std::to_string(job) + ".eml";
    for (int i = 0; i < 200 && FileText(file).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return !FileText(file).empty();
  };
  EXPECT_TRUE(mailed(AddJob(db_, user, "zeitmail1"), first)) << FileText(log);

  settings_for(second);
  EXPECT_TRUE(mailed(AddJob(db_, user, "zeitmail1"), second)) << FileText(log);

  // A broken file: the previous settings stay and the mails go on.
  dir_.Write("stempeluhr.conf", "poll_seconds = 1\n");
  const auto third = AddJob(db_, user, "zeitmail1");
  EXPECT_TRUE(mailed(third, second)) << FileText(log);
  settings_for(first);
  kill(mailer, SIGHUP);
  EXPECT_TRUE(mailed(AddJob(db_, user, "zeitmail1"), first)) << FileText(log);

  kill(mailer, SIGTERM);
  EXPECT_EQ(WaitFor(mailer), 0);
  const std::string lines = FileText(log);
  EXPECT_TRUE(lines.starts_with("stempeluhr-mailer: started: settings " + config +
                                ", transport file into " + first +
                                ", a look at the queue every 1 s\n"))
      << lines;
  EXPECT_NE(lines.find("stempeluhr-mailer: settings read again from " + config + "\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("stempeluhr-mailer: settings not read again, the previous ones stay: "),
            std::string::npos)
      << lines;
}

// The reset link is bound to the count of password changes as the row gives
// it and to the stored form, so that the web program's reset form (which
// binds the same) opens it.
TEST_F(MailerTest, PasswordResetMailCarriesALinkBoundToThePassword) {
  const std::string mail_dir = dir_.path() + "/outbox";
  const std::string config =
      Config("smtp://unused.invalid", "mail_transport = file\nmail_dir = " + mail_dir + "\n");
  const auto user = AddUser("Paula Groß", "paula@example.com", "K");
  db_.Execute("UPDATE `user` SET `PasswordChanges` = 12, `SessionCounter` = 40 WHERE `iduser` = ?",
              {user});
  const auto job = AddJob(db_, user, "pwreset");

  const std::time_t before = std::time(nullptr);
  const Run run = RunMailer(config);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_EQ(JobState(db_, job), (std::vector<std::string>{"set", "NULL", "1", "NULL"}));

  const std::string file = mail_dir + "/job-" + std::to_string(job) + ".eml";
  const auto read = ReadWithPython({file});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].at("subject"), "Stempeluhr: Neues Passwort setzen");
  EXPECT_EQ(read[0].at("to_address"), "paula@example.com");
  EXPECT_EQ(read[0].at("problems"), "");
  const std::string text = BodyText(FileText(file));
  for (const char* words : {"Hallo Paula Groß,\n", "neues Passwort angefordert",
                            "gilt 60 Minuten und\nnur einmal", "Ihr Passwort bleibt"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << " not in:\n" << text;
  }

  const std::string id = LinkId(text, "reset");
  EXPECT_EQ(id.size(), kSignedIdentifierSize) << text;
  EXPECT_NE(text.find("\n" + std::string(kPublicUrl) + "reset?ID=" + id + "\n"), std::string::npos);
  char expected_prefix[16];  // state "K" and the user number
  std::snprintf(expected_prefix, sizeof expected_prefix, "10%06lld", static_cast<long long>(user));
  EXPECT_TRUE(id.starts_with(expected_prefix)) << id;
  const std::optional<IdentifierStamp> stamp = CheckSessionSignature(id, kSessionKey);
  ASSERT_TRUE(stamp.has_value()) << id;
  EXPECT_EQ(stamp->purpose, IdentifierPurpose::kPasswordReset);
  EXPECT_EQ(stamp->binding, PasswordResetBinding("12", "ABCDEF"));
  EXPECT_GE(stamp->issued_at, before);
  EXPECT_LE(stamp->issued_at, after);

  // The web program opens its form for the link.
  const auto page = CgiGet(config, "/reset?ID=" + id);
  EXPECT_NE(page.body.find("name=\"ID\" value=\"" + id + "\""), std::string::npos) << page.raw;
}

// A new address is only written to once it is confirmed: the link goes to
// the waiting address, the old one hears of the change without learning the
// new address.
TEST_F(MailerTest, MailChangeLinkGoesToTheNewAddressAndTheNoticeToTheOld) {
  const std::string mail_dir = dir_.path() + "/outbox";
  const std::string config =
      Config("smtp://unused.invalid", "mail_transport = file\nmail_dir = " + mail_dir + "\n");
  const auto user = AddUser("Quirin", "alt@example.com", "G");
  db_.Execute("UPDATE `user` SET `NewMailAdress` = 'quirin.neu@beispiel.net' WHERE `iduser` = ?",
              {user});
  // As the account form queues them: the notice first.
  const auto notice = AddJob(db_, user, "mailnotice");
  const auto change = AddJob(db_, user, "mailchange");
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(RunMailer(config).exit_code, 0);
  const std::time_t after = std::time(nullptr);

  const std::string notice_file = mail_dir + "/job-" + std::to_string(notice) + ".eml";
  const std::string change_file = mail_dir + "/job-" + std::to_string(change) + ".eml";
  const auto read = ReadWithPython({notice_file, change_file});
  ASSERT_EQ(read.size(), 2u);
  const auto& notice_mail = read[0];
  const auto& change_mail = read[1];

  EXPECT_EQ(notice_mail.at("to_address"), "alt@example.com");
  EXPECT_EQ(notice_mail.at("subject"), "Stempeluhr: Änderung Ihrer Mail-Adresse");
  EXPECT_EQ(notice_mail.at("problems"), "");
  const std::string notice_text = BodyText(FileText(notice_file));
  EXPECT_NE(notice_text.find("bei beispiel.net"), std::string::npos) << notice_text;
  EXPECT_EQ(notice_text.find("quirin.neu"), std::string::npos) << notice_text;
  EXPECT_NE(notice_text.find("ändern Sie bitte sofort Ihr Passwort"), std::string::npos);
  EXPECT_EQ(notice_text.find("?ID="), std::string::npos) << notice_text;

  EXPECT_EQ(change_mail.at("to_address"), "quirin.neu@beispiel.net");
  EXPECT_EQ(change_mail.at("subject"), "Stempeluhr: Bitte bestätigen Sie Ihre neue Mail-Adresse");
  EXPECT_EQ(change_mail.at("problems"), "");
  const std::string change_text = BodyText(FileText(change_file));
  EXPECT_NE(change_text.find("gilt 24 Stunden"), std::string::npos) << change_text;
  const std::string id = LinkId(change_text, "confirm");
  EXPECT_NE(change_text.find("\n" + std::string(kPublicUrl) + "confirm?ID=" + id + "\n"),
            std::string::npos)
      << change_text;
  const std::optional<IdentifierStamp> stamp = CheckSessionSignature(id, kSessionKey);
  ASSERT_TRUE(stamp.has_value()) << id;
  EXPECT_EQ(stamp->purpose, IdentifierPurpose::kMailConfirmation);
  EXPECT_EQ(stamp->binding, MailConfirmationBinding("quirin.neu@beispiel.net"));
  EXPECT_GE(stamp->issued_at, before);
  EXPECT_LE(stamp->issued_at, after);

  // The link makes the waiting address the account's.
  CgiGet(config, "/confirm?ID=" + id);
  EXPECT_EQ(db_.Query("SELECT `MailAdress`, IFNULL(`NewMailAdress`, 'NULL') FROM `user` "
                      "WHERE `iduser` = ?",
                      {user}),
            (std::vector<std::vector<std::string>>{{"quirin.neu@beispiel.net", "NULL"}}));
}

// Rows past the 15 minutes the web program counts are removed by every
// mailer run; the counted ones stay.
TEST_F(MailerTest, ExpiredSignInAttemptsAreRemoved) {
  const std::string config = Config(
      "smtp://unused.invalid", "mail_transport = file\nmail_dir = " + dir_.path() + "/outbox\n");
  const struct {
    const char* kind;
    const char* subject;
    int seconds_ago;
    bool kept;
  } kRows[] = {
      {"login-account", "5", 0, true},
      {"login-address", "192.0.2.7", 14 * 60, true},
      {"reset-account", "5", 16 * 60, false},
      {"reset-address", "192.0.2.7", 24 * 3600, false},
      {"login-account", "6", 15 * 60 + 30, false},
  };
  for (const auto& row : kRows) {
    db_.Execute(
        "INSERT INTO `throttle_attempts` (`kind`, `subject`, `attempts`, `lastAttempt`) "
        "VALUES (?, ?, 1, now() - INTERVAL ? SECOND)",
        {std::string(row.kind), std::string(row.subject), std::int64_t{row.seconds_ago}});
  }
  const Run run = RunMailer(config);
  ASSERT_EQ(run.exit_code, 0) << run.log;
  EXPECT_EQ(run.log, "");  // a cleanup is no job: nothing to log
  std::vector<std::vector<std::string>> kept;
  for (const auto& row : kRows) {
    if (row.kept) kept.push_back({row.kind, row.subject});
  }
  EXPECT_EQ(db_.Query("SELECT `kind`, `subject` FROM `throttle_attempts` ORDER BY `lastAttempt` DESC"),
            kept);
}

// A mailer killed in the middle of a send leaves its job claimed; the next
// mailer must not have to wait long for it. While the send runs, the lease is
// renewed; once nobody renews it, the job is due again within a minute. The
// lease here is a few seconds (renewed every second) instead of the default
// half minute, so the test does not wait for the default to run out.
TEST_F(MailerTest, JobOfAKilledMailerIsDueAgainWithinAMinute) {
  const std::string short_lease = "mail_lease_seconds = 4\n";
  const SilentServer silent;
  const auto job = AddJob(db_, AddUser("hanna", "hanna@example.com"), "regmail");
  const pid_t mailer = Spawn({STEMPELUHR_MAILER, "--once"},
                             {{"STEMPELUHR_CONFIG", Config(silent.Url(), short_lease)}}, "",
                             dir_.path() + "/killed.log");
  const auto lease_left = [&] {
    return std::stoi(
        db_.Value("SELECT IFNULL(TIMESTAMPDIFF(SECOND, now(), `nextTry`), -1) FROM `jobs` WHERE "
                  "`idjobs` = ?",
                  {job}));
  };
  for (int i = 0; i < 100 && JobState(db_, job)[2] != "1"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(JobState(db_, job)[2], "1");
  const int first_lease = lease_left();
  EXPECT_LE(first_lease, 30);
  EXPECT_GT(first_lease, 0);

  // Past the first renewal the lease reaches further than it did.
  const std::string claimed_until =
      db_.Value("SELECT `nextTry` FROM `jobs` WHERE `idjobs` = ?", {job});
  std::string until = claimed_until;
  for (int i = 0; i < 60 && until == claimed_until; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    until = db_.Value("SELECT `nextTry` FROM `jobs` WHERE `idjobs` = ?", {job});
  }
  EXPECT_GT(until, claimed_until);
  EXPECT_LE(lease_left(), 30);

  kill(mailer, SIGKILL);
  WaitFor(mailer);
  SmtpListener listener;
  const std::string config = Config(listener.Url(), short_lease);
  const auto killed_at = std::chrono::steady_clock::now();
  while (JobState(db_, job)[0] != "set" &&
         std::chrono::steady_clock::now() - killed_at < std::chrono::seconds(60)) {
    RunMailer(config);
    if (JobState(db_, job)[0] != "set") std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(JobState(db_, job), (std::vector<std::string>{"set", "NULL", "2", "NULL"}));
  EXPECT_EQ(listener.Mails().size(), 1u);
}

TEST_F(MailerTest, PollingMailerStopsOnSigterm) {
  const std::string mail_dir = dir_.path() + "/outbox";
  const std::string config =
      Config("smtp://unused.invalid",
             "mail_transport = file\nmail_dir = " + mail_dir + "\npoll_seconds = 1\n");
  const pid_t mailer =
      Spawn({STEMPELUHR_MAILER}, {{"STEMPELUHR_CONFIG", config}}, "", dir_.path() + "/poll.log");
  // A job written while the mailer is already polling is picked up.
  const auto job = AddJob(db_, AddUser("gina", "gina@example.com"), "regmail");
  const std::string path = mail_dir + "/job-" + std::to_string(job) + ".eml";
  for (int i = 0; i < 100 && !std::filesystem::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  kill(mailer, SIGTERM);
  EXPECT_EQ(WaitFor(mailer), 0);
}

}  // namespace
}  // namespace stempeluhr
