// The few SQLite handles the history folder uses, owned: a connection and
// its prepared statements, each closed when it goes. Only history/ includes
// this header; the rest of the program sees the database through
// history/database.h and history/historystore.h.
//
// Results are SQLite's own codes (extended codes on): the database decides
// from them whether a file is damaged (SQLITE_CORRUPT, SQLITE_NOTADB), only
// busy (SQLITE_BUSY: another copy of the program is writing) or out of
// reach (SQLITE_CANTOPEN, SQLITE_IOERR, SQLITE_FULL, ...).
//
// Threads: a connection and its statements are used by one thread at a
// time; the owner of each says which.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace melvora::history::sql {

// The file holds something SQLite cannot read as a database.
bool isDamage(int code);
// Another connection holds the lock longer than the busy timeout.
bool isBusy(int code);
// "database disk image is malformed" and the like, for messages and logs.
QString codeText(int code);

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement();
  Statement(Statement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool valid() const { return statement_ != nullptr; }

  // Parameters count from 1, columns from 0, as in SQLite.
  Statement& bind(int index, qint64 value);
  Statement& bind(int index, double value);
  Statement& bindNull(int index);
  // Bytes kept exactly; text is stored as the bytes given (UTF-8, or the
  // kept bytes of common/pathcodec.h that are not UTF-8).
  Statement& bindText(int index, QByteArrayView bytes);
  Statement& bindBlob(int index, QByteArrayView bytes);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  // Ready to run again, bindings cleared.
  void reset();

  bool isNull(int column) const;
  qint64 int64(int column) const;
  double real(int column) const;
  QByteArray bytes(int column) const;  // text or blob, as stored

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class Connection {
 public:
  // Opens (creating when asked) the file at `path`. On failure the
  // connection is still returned when SQLite made one (for its message);
  // `code` says what happened.
  static std::unique_ptr<Connection> open(const QByteArray& path, bool create, int& code);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements that return nothing wanted.
  int exec(const char* sql);
  // Runs a statement and reads its first column of its first row as text
  // ("" when no row); for pragmas.
  int queryText(const char* sql, QByteArray& text);
  int queryInt(const char* sql, qint64& value);
  Statement prepare(const char* sql, int& code);

  // The last error's text, for messages.
  QString errorText() const;
  // Leaves the write-ahead log as it is when the connection closes, so a
  // file being set aside keeps every byte it had.
  void keepLogOnClose();
  qint64 lastInsertId() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace melvora::history::sql
