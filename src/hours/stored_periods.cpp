#include "hours/stored_periods.h"

#include <string>

#include "shell/app_error.h"
#include "store/statements.h"

namespace stempeluhr {
namespace {

std::vector<WorkPeriod> PeriodsOf(const std::vector<Row>& rows) {
  std::vector<WorkPeriod> periods;
  periods.reserve(rows.size());
  for (const Row& row : rows) {
    if (const auto period = StoredPeriod(row)) periods.push_back(*period);
  }
  return periods;
}

}  // namespace

std::optional<WorkPeriod> StoredPeriod(const Row& row) {
  const std::optional<DateTime> in = row.Time("inTime");
  if (!in) return std::nullopt;  // the zero date: no start to count from
  WorkPeriod period;
  period.in = *in;
  period.out = row.Time("outTime");
  const auto mins = row.Text("mins");
  period.mins = mins ? std::stoll(*mins) : 0;
  return period;
}

std::vector<WorkPeriod> LoadPeriods(Connection& connection, std::int64_t id_user,
                                    const DateTime& from, const DateTime& until) {
  return PeriodsOf(
      connection.Select(kSelectPeriodsBetween, {id_user, SqlDateTime(from), SqlDateTime(until)}));
}

std::vector<WorkPeriod> LoadAllPeriods(Connection& connection, std::int64_t id_user) {
  return PeriodsOf(connection.Select(kSelectAllPeriods, {id_user}));
}

DateTime DatabaseNow(Connection& connection) {
  const std::optional<DateTime> now = connection.Select(kSelectNow, {}).at(0).Time("now");
  if (!now) throw AppError("the database server gave no time");
  return *now;
}

}  // namespace stempeluhr
