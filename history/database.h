// The program's one database: a single SQLite file in the user's data
// folder (the caller names it) that keeps tonight's history and earlier
// nights (history/historystore.h) and the loudness measured of each song
// file, so a song is measured once.
//
// The file is in write-ahead-log mode with synchronous=FULL: a commit
// returns only after its log frames are flushed to the disk (fsync), so a
// record that was committed survives a kill of the process and a power cut
// that follows it. A lower setting (NORMAL) would flush only at checkpoints:
// after a power cut the file is still sound but the last commits can be
// gone, and those are tonight's songs. SQLite flushes the folder too when it
// creates the log, so the file's name is on the disk with the first commit.
// Foreign keys are on, and every connection waits up to five seconds for a
// lock held by another.
//
// The schema has a version (PRAGMA user_version), raised by numbered steps,
// each in one transaction together with its version number, so a file is
// always at one version:
//   1  history: the songs played (table, title, path, start, length, key)
//   2  loudness: a cache of measured loudness by path, size and mtime
//   3  history: whether a song did not start
// Opening checks the file before it is trusted. A file that SQLite cannot
// read, that fails its quick integrity check, that holds tables of another
// program, or whose tables lack their columns is damaged; a file written by
// a newer version of the program is newer. Either is set aside beside it
// ("melvora.db.broken", "melvora.db.newer"; "-2", "-3"... when those exist,
// its write-ahead log moved along as "<name>-wal") and a fresh database made.
// Nothing is deleted. A lock held too long by another copy, or a folder that
// cannot be written, leaves the file as it is and the database unavailable
// for this run; open() says which.
//
// A second running copy of the program shares the file through SQLite's own
// locks: each copy's writes wait for the other's (busy timeout) and none is
// lost; a schema upgrade runs once, by whichever copy comes first.
//
// Threads: every method may be called from any thread and takes a lock of
// its own. open() reads and checks the whole file and may wait for another
// copy's lock: call it from a worker, never from the GUI thread. The
// loudness methods open the database when it is not open yet.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace melvora::history {

namespace sql {
class Connection;
}

struct DatabaseOpened {
  enum class Outcome {
    Opened,       // the file was there and is current
    Created,      // there was no file (or an empty one): a fresh database
    Upgraded,     // the file was at an older version and is current now
    Unavailable,  // no database this run: see error; the file was left alone
  };
  enum class SetAside {
    None,
    Newer,    // written by a newer version of the program
    Damaged,  // not a database, or one that fails its checks
  };
  Outcome outcome = Outcome::Unavailable;
  SetAside setAside = SetAside::None;
  QString setAsideAs;   // where the old file went, when set aside
  int fromVersion = 0;  // the schema version found (of the set-aside file, when one was)
  int version = 0;      // the schema version now, 0 when unavailable
  QString error;        // what went wrong, for a message; "" when nothing did

  bool ready() const { return outcome != Outcome::Unavailable; }
};

// What to tell the user after an open, or "" when there is nothing to tell
// (a normal open, a first start).
QString openMessage(const DatabaseOpened& opened);

// One song file's measured loudness (EBU R128).
struct LoudnessRecord {
  double integratedLufs = 0;  // may be -infinity for silence
  double truePeakDbtp = 0;
  QDateTime measuredUtc;
};

class Database {
 public:
  static constexpr int kVersion = 3;
  // The file's name in the data folder.
  static QString fileName() { return QStringLiteral("melvora.db"); }

  explicit Database(QString path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens the file, checks it, sets it aside when it cannot be trusted and
  // upgrades it. The first call does the work; later calls return the same
  // answer at once.
  DatabaseOpened open();
  // The answer of the first open(), or nothing before one has finished.
  std::optional<DatabaseOpened> opened() const;
  QString path() const { return path_; }

  // A new connection to the opened file with this database's settings, for
  // a thread of its own (the history's writer and readers); nullptr when the
  // database is unavailable (error says why).
  std::unique_ptr<sql::Connection> connect(QString* error = nullptr);

  // The cache of measured loudness. A record is found only for the same
  // path bytes, size and modification time (ns) as measured; a changed file
  // is measured again. storeLoudness replaces what a path had; false when
  // the database is unavailable or refused the write (a NaN measure too).
  std::optional<LoudnessRecord> findLoudness(const QByteArray& path, qint64 size, qint64 mtimeNs);
  bool storeLoudness(const QByteArray& path, qint64 size, qint64 mtimeNs, double integratedLufs,
                     double truePeakDbtp, const QDateTime& measuredUtc = QDateTime::currentDateTimeUtc());

 private:
  DatabaseOpened openFile();

  const QString path_;
  mutable std::mutex mutex_;
  std::optional<DatabaseOpened> opened_;
  std::unique_ptr<sql::Connection> connection_;  // for open and the loudness cache, under mutex_
};

}  // namespace melvora::history
