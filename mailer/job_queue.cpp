#include "job_queue.h"

#include "shell/app_error.h"
#include "store/conflict_retry.h"
#include "store/connection.h"
#include "store/transaction.h"

namespace stempeluhr {
namespace {

constexpr std::size_t kErrorColumnLength = 255;

// Through the key `due` (`sentTime`, `failedTime`, `idjobs`): the range of
// pending jobs above `after_id`, in id order, so the sent history is never
// visited however long it grows; only a pending row is read for its nextTry.
constexpr char kSelectDue[] =
    "SELECT `idjobs`, `idUser`, `Action`, `attempts` FROM `jobs` "
    "WHERE `sentTime` IS NULL AND `failedTime` IS NULL "
    "AND (`nextTry` IS NULL OR `nextTry` <= now()) AND `idjobs` > ? "
    "ORDER BY `idjobs` LIMIT 1 FOR UPDATE SKIP LOCKED";
constexpr char kTakeLease[] =
    "UPDATE `jobs` SET `attempts` = `attempts` + 1, "
    "`nextTry` = now() + INTERVAL ? SECOND WHERE `idjobs` = ?";
// The attempts value is the claim's token: a row claimed again after our lease
// ran out has a higher count, and these updates leave it alone.
constexpr char kRenewLease[] =
    "UPDATE `jobs` SET `nextTry` = now() + INTERVAL ? SECOND "
    "WHERE `idjobs` = ? AND `attempts` = ? AND `sentTime` IS NULL AND `failedTime` IS NULL";
constexpr char kMarkSent[] =
    "UPDATE `jobs` SET `sentTime` = now(), `nextTry` = NULL, `lastError` = NULL "
    "WHERE `idjobs` = ? AND `attempts` = ? AND `sentTime` IS NULL";
constexpr char kMarkRetry[] =
    "UPDATE `jobs` SET `nextTry` = now() + INTERVAL ? SECOND, `lastError` = ? "
    "WHERE `idjobs` = ? AND `attempts` = ? AND `sentTime` IS NULL";
constexpr char kMarkFailed[] =
    "UPDATE `jobs` SET `failedTime` = now(), `nextTry` = NULL, `lastError` = ? "
    "WHERE `idjobs` = ? AND `attempts` = ? AND `sentTime` IS NULL";

std::int64_t Number(const Row& row, std::string_view column) {
  const auto text = row.Text(column);
  if (!text) throw AppError("jobs." + std::string(column) + " is null");
  return std::stoll(*text);
}

}  // namespace

std::string ErrorColumnText(const std::string& reason) {
  std::string text;
  for (unsigned char c : reason) text += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
  if (text.size() <= kErrorColumnLength) return text;
  // The column counts characters; bytes are a safe bound. Cut before a
  // UTF-8 continuation byte so the text stays valid.
  std::size_t end = kErrorColumnLength;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Two mailers on two nodes of a cluster can both lock the same row (each node
// only knows its own locks); the commit of one of them then fails
// certification (1213) and nothing of it was stored. A claim runs again (the
// row is then no longer due); a marking runs again too, since it only
// changes the row while the claim's attempts token still matches.

std::optional<Job> JobQueue::ClaimNext(std::int64_t after_id) {
  return RetryOnConflict([&] { return TryClaim(after_id); });
}

std::optional<Job> JobQueue::TryClaim(std::int64_t after_id) {
  // READ COMMITTED: the locking read takes no gap locks, so the web program's
  // INSERT of a new job never waits for a claim.
  Transaction transaction(connection_, Isolation::kReadCommitted);
  const auto rows = connection_.Select(kSelectDue, {Param(after_id)});
  if (rows.empty()) {
    transaction.Commit();
    return std::nullopt;
  }
  Job job;
  job.id = Number(rows[0], "idjobs");
  job.id_user = Number(rows[0], "idUser");
  job.action = rows[0].TextOrEmpty("Action");
  job.attempts = static_cast<int>(Number(rows[0], "attempts")) + 1;
  connection_.Execute(kTakeLease, {Param(std::int64_t{lease_seconds_}), Param(job.id)});
  transaction.Commit();
  return job;
}

bool JobQueue::Renew(const Job& job) {
  return RetryOnConflict([&] {
    return connection_.Execute(kRenewLease, {Param(std::int64_t{lease_seconds_}), Param(job.id),
                                             Param(std::int64_t{job.attempts})}) == 1;
  });
}

bool JobQueue::MarkSent(const Job& job) {
  return RetryOnConflict([&] {
    return connection_.Execute(kMarkSent, {Param(job.id), Param(std::int64_t{job.attempts})}) == 1;
  });
}

bool JobQueue::MarkRetry(const Job& job, int delay_seconds, const std::string& reason) {
  return RetryOnConflict([&] {
    return connection_.Execute(kMarkRetry,
                               {Param(std::int64_t{delay_seconds}), Param(ErrorColumnText(reason)),
                                Param(job.id), Param(std::int64_t{job.attempts})}) == 1;
  });
}

bool JobQueue::MarkFailed(const Job& job, const std::string& reason) {
  return RetryOnConflict([&] {
    return connection_.Execute(kMarkFailed, {Param(ErrorColumnText(reason)), Param(job.id),
                                             Param(std::int64_t{job.attempts})}) == 1;
  });
}

}  // namespace stempeluhr
