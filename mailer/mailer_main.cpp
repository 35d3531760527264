// stempeluhr-mailer: sends the mails the web program asks for in `jobs`.
//   stempeluhr-mailer --once   handle every due job, then exit (for cron)
//   stempeluhr-mailer          poll every poll_seconds until SIGTERM/SIGINT
// Settings come from the file named by STEMPELUHR_CONFIG (the web program's).
// A polling mailer reads them again before a pass when the file has changed
// or on SIGHUP, as the FastCGI workers do; a file that cannot be read then
// leaves the previous settings in force (with a log line).
// A polling mailer logs one line at start (settings file, transport), and
// every mailer one line per job on standard error; no passwords, no mail bodies. At most
// once a minute it also deletes the expired rows of `throttle_attempts`
// (attempt_cleanup.h). A database older than the program (store/schema_version.h) ends it with
// status 1 at its first pass that reaches the database.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "attempt_cleanup.h"
#include "file_transport.h"
#include "job_handler.h"
#include "job_queue.h"
#include "lease_keeper.h"
#include "mail_texts.h"
#include "mailer_settings.h"
#include "security/session_id.h"
#include "shell/app_error.h"
#include "shell/file_identity.h"
#include "shell/settings.h"
#include "smtp_transport.h"
#include "store/connection.h"
#include "store/db_settings.h"
#include "store/schema_version.h"
#include "store/time_zone.h"

namespace stempeluhr {
namespace {

constexpr char kProgram[] = "stempeluhr-mailer";

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t reload_requested = 0;

void OnStopSignal(int) { stop_requested = 1; }
void OnReloadSignal(int) { reload_requested = 1; }

// No SA_RESTART: a signal cuts the poll sleep short. A mail in progress is
// finished and recorded first (libcurl is told not to use signals).
void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnReloadSignal;
  sigaction(SIGHUP, &action, nullptr);
}

void Log(const std::string& line) { std::cerr << kProgram << ": " << line << std::endl; }

std::unique_ptr<MailTransport> MakeTransport(const MailerSettings& settings) {
  if (settings.transport == "file") return std::make_unique<FileTransport>(settings.mail_dir);
  return std::make_unique<SmtpTransport>(settings.smtp);
}

// Everything the mailer takes from its settings file, read at once.
struct Configuration {
  MailerSettings mailer;
  DBSettings db;
  std::unique_ptr<MailTransport> transport;
  std::optional<FileIdentity> identity;  // of the file as it was read
};

// Reads `path` (and sets the process's time zone from it). Throws the
// settings' errors.
Configuration ReadConfiguration(const std::string& path) {
  Configuration configuration;
  configuration.identity = CurrentIdentity(path);
  const Settings settings = Settings::Load(path);
  UseTimeZone(settings);
  configuration.mailer = LoadMailerSettings(settings);
  configuration.db = ReadDatabaseSettings(settings);
  configuration.transport = MakeTransport(configuration.mailer);
  if (configuration.mailer.transport == "smtp" && !configuration.mailer.smtp.tls_verify) {
    Log("warning: smtp_tls_verify = false: the mail server's certificate is not checked "
        "(allowed for a server on the loopback only)");
  }
  return configuration;
}

// Where the mails go, for the start line: the folder, or the mail server's
// address without a user name or password written into it.
std::string TransportText(const MailerSettings& settings) {
  if (settings.transport == "file") return "file into " + settings.mail_dir;
  std::string url = settings.smtp.url;
  const std::size_t scheme = url.find("://");
  const std::size_t at = url.rfind('@');
  if (scheme != std::string::npos && at != std::string::npos && at > scheme) {
    url.erase(scheme + 3, at + 1 - (scheme + 3));
  }
  return "smtp to " + url;
}

// Writes the outcome into the job row and logs it.
void Record(JobQueue& queue, const Job& job, const JobOutcome& outcome,
            const MailerSettings& settings) {
  std::string line = "job " + std::to_string(job.id) + " " + PrintableText(job.action) + " user " +
                     std::to_string(job.id_user) + ": ";
  bool ours = true;
  switch (outcome.status) {
    case SendStatus::kSent:
      ours = queue.MarkSent(job);
      line += "sent (" + outcome.detail + ")";
      if (!outcome.link.url.empty()) line += "; " + outcome.link.name + ": " + outcome.link.url;
      break;
    case SendStatus::kTemporary:
      if (job.attempts >= settings.max_attempts) {
        const std::string reason =
            "gave up after " + std::to_string(job.attempts) + " attempts: " + outcome.detail;
        ours = queue.MarkFailed(job, reason);
        line += "failed, " + reason;
      } else {
        const int delay = RetryDelaySeconds(settings.retry_seconds, job.attempts);
        ours = queue.MarkRetry(job, delay, outcome.detail);
        line += "attempt " + std::to_string(job.attempts) + " of " +
                std::to_string(settings.max_attempts) + " failed, next try in " +
                std::to_string(delay) + " s: " + outcome.detail;
      }
      break;
    case SendStatus::kPermanent:
      ours = queue.MarkFailed(job, outcome.detail);
      line += "failed: " + outcome.detail;
      break;
  }
  if (!ours) line += " (claim had expired; the row was left as another mailer set it)";
  Log(PrintableText(line));
}

// One pass over the due jobs, each at most once, after the cleanup of
// expired sign-in attempts when that is due. Throws when the database cannot
// be reached or a statement on `jobs` fails; a failed cleanup is logged and
// the jobs go on. The first pass that reaches the database checks its schema
// version (SchemaTooOld ends the process); one that cannot reach it leaves
// the check to the next.
void RunPass(const DBSettings& db, const MailerSettings& settings, MailTransport& transport,
             bool& version_checked, AttemptCleanup& cleanup) {
  Connection connection(db);
  if (!version_checked) {
    RequireSchemaVersion(connection);
    version_checked = true;
  }
  try {
    cleanup.RunIfDue(connection, std::chrono::steady_clock::now());
  } catch (const std::exception& error) {
    Log(std::string("cannot delete expired sign-in attempts: ") + error.what());
  }
  JobQueue queue(connection, settings.lease_seconds);
  const Clock clock = LocalClock();
  std::int64_t last_id = 0;
  while (!stop_requested) {
    const auto job = queue.ClaimNext(last_id);
    if (!job) return;
    last_id = job->id;
    JobOutcome outcome;
    {
      const LeaseKeeper lease(db, *job, settings.lease_seconds,
                              LeaseRenewSeconds(settings.lease_seconds));
      try {
        outcome = HandleJob(*job, connection, transport, settings, clock, std::time(nullptr));
      } catch (const std::exception& error) {
        // A database hiccup while reading the account or its periods: try again.
        outcome = {SendStatus::kTemporary, error.what(), {}};
      }
    }
    Record(queue, *job, outcome, settings);
  }
}

int Run(int argc, char** argv) {
  bool once = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--once") == 0) {
      once = true;
    } else {
      std::cerr << "usage: " << kProgram << " [--once]\n"
                << "Sends the mails queued in table jobs; settings from $STEMPELUHR_CONFIG.\n";
      return 2;
    }
  }
  const std::string path = SettingsPath(std::getenv("STEMPELUHR_CONFIG"));
  Configuration configuration = ReadConfiguration(path);
  InstallSignalHandlers();
  // The service's journal shows at once which file and transport are in
  // force, long before the first mail is due. A cron run (--once) stays
  // silent without a job: cron mails whatever a job prints.
  if (!once) {
    Log("started: settings " + path + ", transport " + TransportText(configuration.mailer) +
        ", a look at the queue every " + std::to_string(configuration.mailer.poll_seconds) + " s");
  }

  bool version_checked = false;
  AttemptCleanup cleanup;
  while (true) {
    if (reload_requested || CurrentIdentity(path) != configuration.identity) {
      reload_requested = 0;
      try {
        configuration = ReadConfiguration(path);
        version_checked = false;  // perhaps another database now
        Log("settings read again from " + path);
      } catch (const std::exception& error) {
        // Asked again only when the file changes once more (or on SIGHUP).
        configuration.identity = CurrentIdentity(path);
        Log(std::string("settings not read again, the previous ones stay: ") + error.what());
      }
    }
    const MailerSettings& mailer = configuration.mailer;
    try {
      RunPass(configuration.db, mailer, *configuration.transport, version_checked, cleanup);
    } catch (const SchemaTooOld&) {
      throw;
    } catch (const std::exception& error) {
      Log(std::string("database: ") + error.what());
      if (once) return 1;
    }
    if (once || stop_requested) return 0;
    for (int waited = 0; waited < mailer.poll_seconds && !stop_requested && !reload_requested;
         ++waited) {
      sleep(1);
    }
    if (stop_requested) return 0;
  }
}

}  // namespace
}  // namespace stempeluhr

int main(int argc, char** argv) {
  try {
    return stempeluhr::Run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << stempeluhr::kProgram << ": " << error.what() << std::endl;
    return 1;
  }
}
