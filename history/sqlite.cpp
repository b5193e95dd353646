/*
 * Owns SQLite connections and prepared statements, and wraps binding, stepping and reading columns
 * into codes, text and byte arrays. A statement is finalized in its destructor and a connection
 * closed in its own; a move hands the handle over and leaves the source empty.
 */
#include "history/sqlite.h"

#include <sqlite3.h>

namespace melvora::history::sql {

bool isDamage(int code) {
  // Extended codes keep the primary code in their low byte, so SQLITE_CORRUPT_VTAB counts as
  // damage.
  const int primary = code & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isBusy(int code) {
  // SQLITE_BUSY_SNAPSHOT masks to SQLITE_BUSY and counts as busy.
  const int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

QString codeText(int code) { return QString::fromUtf8(sqlite3_errstr(code)); }

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The handle held until now is finalized before the other's is taken; the self-move check
    // keeps it from finalizing the handle it would keep.
    sqlite3_finalize(statement_);
    statement_ = other.statement_;
    other.statement_ = nullptr;
  }
  return *this;
}

Statement& Statement::bind(int index, qint64 value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  sqlite3_bind_double(statement_, index, value);
  return *this;
}

Statement& Statement::bindNull(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

Statement& Statement::bindText(int index, QByteArrayView bytes) {
  // An empty view may have no data pointer: SQLite would store NULL for it.
  sqlite3_bind_text64(statement_, index, bytes.isEmpty() ? "" : bytes.data(), sqlite3_uint64(bytes.size()),
                      SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

Statement& Statement::bindBlob(int index, QByteArrayView bytes) {
  // An empty view is bound as a zero-length blob instead of from a pointer that may be null, so it
  // is stored as an empty blob.
  if (bytes.isEmpty())
    sqlite3_bind_zeroblob(statement_, index, 0);
  else
    sqlite3_bind_blob64(statement_, index, bytes.data(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
  return *this;
}

int Statement::step() { return sqlite3_step(statement_); }

void Statement::reset() {
  sqlite3_reset(statement_);
  // Clearing the bindings sets every parameter back to NULL, so a value bound for one run cannot
  // carry into the next.
  sqlite3_clear_bindings(statement_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

qint64 Statement::int64(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

QByteArray Statement::bytes(int column) const {
  // Blob first: reading a text as a blob converts nothing, so the bytes
  // come back as they were stored.
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  // An empty or NULL column gives an empty array.
  return data && size > 0 ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

std::unique_ptr<Connection> Connection::open(const QByteArray& path, bool create, int& code) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_EXRESCODE;
  code = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
  // A handle is returned even when the open fails, so the caller can read its message; only a
  // missing handle gives null.
  if (!db) return nullptr;
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Connection>(new Connection(db));
}

// close_v2 closes once every statement of the connection is finalized, so owners may go in either
// order.
Connection::~Connection() { sqlite3_close_v2(db_); }

int Connection::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

Statement Connection::prepare(const char* sql, int& code) {
  sqlite3_stmt* statement = nullptr;
  // -1 reads the SQL up to its NUL, and PERSISTENT tells SQLite the statement is kept for many
  // runs. A failed prepare sets code and yields a Statement that is not valid.
  code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  return Statement(statement);
}

int Connection::queryText(const char* sql, QByteArray& text) {
  int code = SQLITE_OK;
  Statement statement = prepare(sql, code);
  if (code != SQLITE_OK) return code;
  code = statement.step();
  text = code == SQLITE_ROW ? statement.bytes(0) : QByteArray();
  // No row is not an error: it gives an empty result and SQLITE_OK.
  return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
}

int Connection::queryInt(const char* sql, qint64& value) {
  int code = SQLITE_OK;
  Statement statement = prepare(sql, code);
  if (code != SQLITE_OK) return code;
  code = statement.step();
  value = code == SQLITE_ROW ? statement.int64(0) : 0;
  return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
}

QString Connection::errorText() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

void Connection::keepLogOnClose() { sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }

qint64 Connection::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }

}  // namespace melvora::history::sql
