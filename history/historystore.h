// Tonight's history: every song played from the song list or the rotation,
// kept in the program's database (history/database.h), and the key each
// table last sang each song in.
//
// Writing. recordStart() returns an id at once and queues the record; a
// writer thread of the store's own commits it within milliseconds (one
// transaction for whatever is queued, flushed to the disk before the
// commit returns), well before the song's first second has played.
// recordKey() keeps a change of key while the song plays, recordEnd() its
// length and the key it ended in, recordFailed() that it never started (call it when the song ends, is replaced,
// or the program ends cleanly). Records that cannot be written (the disk
// full, another copy holding the lock too long) stay queued and are tried
// again, in order; writeFailed() tells each time a try fails. The
// destructor writes what is queued (a last try) before it returns: the
// only place where the owner waits for the disk, at the program's end.
// When the database is unavailable for the whole run (databaseOpened()
// says so, with openMessage() for the user), records are not kept; this
// run's keys still are, in memory.
//
// Remembered keys. lastKey() answers at once from memory: the key of the
// latest record of that song (path bytes) for that table (common/
// textrules.h's tableKey: spaces around it and letter case ignored). The
// keys are read from the database in the background when the store opens;
// until then lastKey() answers nothing (keysLoaded() tells when they are
// in). Keys recorded by this run are known as soon as they are recorded.
// Another copy of the program sharing the database adds its keys to this
// run's memory only at the next start.
//
// Reading. loadRecords() reads every record on a reader thread and hands
// them to a callback on the receiver's thread; recorded() tells of every
// record written since, as committed (a new one, or one with a new key or
// its end), so a view can follow (history/historymodel.h does).
//
// Threads: create, call and destroy the store on one thread (the GUI
// thread); its signals and callbacks arrive there. Only waitForWrites() and
// the destructor wait for the disk.
#pragma once

#include "history/database.h"
#include "history/historyrecord.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace melvora::history {

class HistoryStore : public QObject {
  Q_OBJECT

 public:
  // This run's handle of a record, valid with this store only.
  using RecordId = quint64;

  struct PlayStart {
    QString table;         // as typed
    QString title;
    QByteArray path;       // bytes
    QDateTime startedUtc;  // now when invalid
    int key = 0;           // the key it starts in
  };

  // When the writer thread starts and opens the database (see
  // databaseOpened()): at once, or at start(). The program starts it once
  // its main window is up, so that loading SQLite and reading the file do
  // not compete with building the window. Records made before are kept in
  // order and written then.
  enum class Opening { AtOnce, AtStart };
  explicit HistoryStore(std::shared_ptr<Database> database, QObject* parent = nullptr,
                        Opening opening = Opening::AtOnce);
  ~HistoryStore() override;

  // Starts the writer when it waits for it; nothing otherwise.
  void start();

  RecordId recordStart(const PlayStart& start);
  void recordKey(RecordId id, int key);
  void recordEnd(RecordId id, qint64 playedMs, int key);
  // The song did not start: it is kept as failed, not as sung.
  void recordFailed(RecordId id);
  // A song an earlier run recorded as it started (its path and start as
  // recorded), taken up again after a crash: its key and end are then
  // recorded on that record.
  RecordId recordResumed(const PlayStart& start);

  // The key `table` last sang the song at `path` in; nothing when it never
  // did, or before the keys are loaded.
  std::optional<int> lastKey(const QString& table, const QByteArray& path) const;
  bool keysReady() const { return keysReady_; }

  // The answer of the database's open, once the writer has it.
  const std::optional<DatabaseOpened>& opened() const { return opened_; }

  // Every record, oldest first, read on a reader thread; `done` runs on
  // `receiver`'s thread (not at all once the receiver is gone). The error
  // is "" when the records could be read.
  using RecordsLoaded = std::function<void(std::vector<HistoryRecord> records, QString error)>;
  void loadRecords(QObject* receiver, RecordsLoaded done);

  // Blocks until everything recorded before the call is on the disk (or
  // given up); false at the timeout. For the end of the program, tests and
  // benchmarks: never during the night on the GUI thread.
  bool waitForWrites(int timeoutMs);

 Q_SIGNALS:
  void databaseOpened(const melvora::history::DatabaseOpened& opened);
  void keysLoaded();
  void recorded(const melvora::history::HistoryRecord& record);
  void writeFailed(const QString& reason);

 private:
  struct Op {
    enum class Kind { Start, Resume, Key, End, Failed } kind = Kind::Start;
    RecordId id = 0;
    HistoryRecord record;  // Start: the record; Key/End: its new key and length
  };

  RecordId record(const PlayStart& start, Op::Kind kind);
  void rememberKey(const HistoryRecord& record);
  void enqueue(Op op);
  void writerLoop();
  void loadKeys();

  std::shared_ptr<Database> database_;

  // GUI thread.
  RecordId nextId_ = 0;
  QHash<RecordId, HistoryRecord> started_;  // this run's records, for their keys
  QHash<QByteArray, int> keys_;             // loaded, then kept up to date
  QHash<QByteArray, int> sessionKeys_;      // recorded before the load finished
  bool keysReady_ = false;
  std::optional<DatabaseOpened> opened_;

  // Shared with the writer.
  std::mutex mutex_;
  std::condition_variable wake_;     // the writer: work or stop
  std::condition_variable written_;  // waitForWrites
  std::deque<Op> queue_;
  quint64 queued_ = 0;  // ops ever queued
  quint64 done_ = 0;    // ops written or given up
  bool stopping_ = false;

  std::atomic<bool> cancelReads_{false};
  QThreadPool readers_;
  std::thread writer_;
};

}  // namespace melvora::history
