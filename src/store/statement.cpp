#include "store/statement.h"

#include <cstring>
#include <memory>
#include <string>

#include "store/date_time.h"
#include "store/mariadb_error.h"

namespace stempeluhr {
namespace {

// Result values are fetched into buffers of this size first; a longer value
// is fetched again into a buffer of its full length.
constexpr unsigned long kFirstBufferSize = 256;

Statement::ColumnKind ColumnKindOf(const MYSQL_FIELD& field) {
  const bool temporal = field.type == MYSQL_TYPE_DATE || field.type == MYSQL_TYPE_DATETIME ||
                        field.type == MYSQL_TYPE_TIMESTAMP;
  return Statement::ColumnKind{field.type, field.decimals, temporal};
}

// The text the client library makes of a fetched date or date-time:
// "YYYY-MM-DD", or "YYYY-MM-DD hh:mm:ss" with as many digits of the second's
// fraction as the column declares (up to six). The zero date stays
// "0000-00-00 00:00:00".
std::string TemporalText(const MYSQL_TIME& value, const Statement::ColumnKind& kind) {
  std::string text =
      SqlDateTime(DateTime{static_cast<int>(value.year), static_cast<int>(value.month),
                           static_cast<int>(value.day), static_cast<int>(value.hour),
                           static_cast<int>(value.minute), static_cast<int>(value.second)});
  if (kind.type == MYSQL_TYPE_DATE) {
    text.resize(10);
  } else if (kind.decimals > 0 && kind.decimals <= 6) {
    const std::string fraction = std::to_string(value.second_part % 1000000);
    text += '.';
    text.append(6 - fraction.size(), '0');
    text += fraction;
    text.resize(20 + kind.decimals);
  }
  return text;
}

}  // namespace

Statement::Statement(const MariaDBLibrary& db, MYSQL* mysql, std::string_view sql)
    : db_(db), stmt_(InitStatement(db, mysql)) {
  if (!stmt_) {
    throw MariaDBError(DatabaseStep::kStatement, db.mysql_error(mysql), db.mysql_errno(mysql));
  }
  // A refused prepare throws from here: stmt_ is a member already built, so
  // it closes the statement although this object never comes to life.
  if (db_.mysql_stmt_prepare(stmt_.get(), sql.data(), sql.size()) != 0) Fail();
}

void Statement::Execute(const std::vector<Param>& params) {
  const unsigned long expected = db_.mysql_stmt_param_count(stmt_.get());
  if (expected != params.size()) {
    throw MariaDBError(DatabaseStep::kStatement,
                       ("the statement has " + std::to_string(expected) + " parameters, but " +
                        std::to_string(params.size()) + " were given")
                           .c_str(),
                       0);
  }
  std::vector<MYSQL_BIND> binds(params.size());
  std::vector<unsigned long> lengths(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    MYSQL_BIND& bind = binds[i];
    std::memset(&bind, 0, sizeof bind);
    // The library only reads input buffers; its API is not const-correct.
    if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
      bind.buffer_type = MYSQL_TYPE_LONGLONG;
      bind.buffer = const_cast<std::int64_t*>(number);
    } else if (const auto* text = std::get_if<std::string>(&params[i])) {
      bind.buffer_type = MYSQL_TYPE_STRING;
      bind.buffer = const_cast<char*>(text->data());
      bind.buffer_length = lengths[i] = text->size();
      bind.length = &lengths[i];
    } else {
      bind.buffer_type = MYSQL_TYPE_NULL;
    }
  }
  if (!binds.empty() && db_.mysql_stmt_bind_param(stmt_.get(), binds.data()) != 0) Fail();
  if (db_.mysql_stmt_execute(stmt_.get()) != 0) Fail();
}

std::uint64_t Statement::AffectedRows() { return db_.mysql_stmt_affected_rows(stmt_.get()); }

void Statement::FreeResult() { db_.mysql_stmt_free_result(stmt_.get()); }

std::vector<Row> Statement::FetchAll() {
  std::vector<Row> rows;
  Fetch(true, [&](Row&& row) { rows.push_back(std::move(row)); });
  return rows;
}

void Statement::FetchEach(const std::function<void(const Row&)>& each) {
  Fetch(false, [&](Row&& row) { each(row); });
}

void Statement::Fetch(bool store, const std::function<void(Row&&)>& each) {
  MYSQL_STMT* stmt = stmt_.get();
  const unsigned columns = db_.mysql_stmt_field_count(stmt);
  if (columns == 0) return;

  // The statement's own column descriptions, not a copy of them (which
  // would copy six texts per column at every execution).
  const MYSQL_FIELD* fields = db_.mariadb_stmt_fetch_fields(stmt);
  if (fields == nullptr) Fail();
  auto names = std::make_shared<std::vector<std::string>>();
  names->reserve(columns);
  kinds_.resize(columns);
  for (unsigned i = 0; i < columns; ++i) {
    names->emplace_back(fields[i].name);
    kinds_[i] = ColumnKindOf(fields[i]);
  }
  if (store && db_.mysql_stmt_store_result(stmt) != 0) Fail();

  // Every value is fetched as text, as the server writes it; dates and
  // times arrive as numbers and are written here the way the client
  // library would write them (its printf costs more than the rest of a
  // row). The buffers stay with the statement for its next execution.
  times_.resize(columns);
  buffers_.resize(columns);
  for (std::vector<char>& buffer : buffers_) {
    if (buffer.size() < kFirstBufferSize) buffer.resize(kFirstBufferSize);
  }
  lengths_.assign(columns, 0);
  nulls_.assign(columns, 0);
  truncated_.assign(columns, 0);
  binds_.resize(columns);
  BindResultBuffers();

  for (;;) {
    const int status = db_.mysql_stmt_fetch(stmt);
    if (status == MYSQL_NO_DATA) break;
    if (status != 0 && status != MYSQL_DATA_TRUNCATED) Fail();
    // `lengths_` holds each value's full length, also when it did not fit.
    bool rebind = false;
    for (unsigned i = 0; i < columns; ++i) {
      if (nulls_[i] || kinds_[i].temporal || lengths_[i] <= buffers_[i].size()) continue;
      buffers_[i].resize(lengths_[i]);
      binds_[i].buffer = buffers_[i].data();
      binds_[i].buffer_length = buffers_[i].size();
      if (db_.mysql_stmt_fetch_column(stmt, &binds_[i], i, 0) != 0) Fail();
      rebind = true;
    }
    Row row;
    row.names = names;
    row.values.reserve(columns);
    for (unsigned i = 0; i < columns; ++i) {
      if (nulls_[i]) {
        row.values.emplace_back(std::nullopt);
      } else if (kinds_[i].temporal) {
        row.values.emplace_back(TemporalText(times_[i], kinds_[i]));
      } else {
        row.values.emplace_back(std::string(buffers_[i].data(), lengths_[i]));
      }
    }
    // The library keeps its own copy of the bindings: tell it about the
    // larger buffers for the rows to come.
    if (rebind) BindResultBuffers();
    each(std::move(row));
  }
}

void Statement::Fail(std::source_location where) {
  throw MariaDBError(DatabaseStep::kStatement, db_.mysql_stmt_error(stmt_.get()),
                     db_.mysql_stmt_errno(stmt_.get()), where);
}

void Statement::BindResultBuffers() {
  for (std::size_t i = 0; i < binds_.size(); ++i) {
    MYSQL_BIND& bind = binds_[i];
    std::memset(&bind, 0, sizeof bind);
    if (kinds_[i].temporal) {
      bind.buffer_type = kinds_[i].type;
      bind.buffer = &times_[i];
      bind.buffer_length = sizeof times_[i];
    } else {
      bind.buffer_type = MYSQL_TYPE_STRING;
      bind.buffer = buffers_[i].data();
      bind.buffer_length = buffers_[i].size();
    }
    bind.length = &lengths_[i];
    bind.is_null = &nulls_[i];
    bind.error = &truncated_[i];
  }
  if (db_.mysql_stmt_bind_result(stmt_.get(), binds_.data()) != 0) Fail();
}

}  // namespace stempeluhr
