/*
 * Keeps the play history in SQLite through one writer thread, and answers from memory the key each
 * table last sang a song in. The GUI-thread calls fill started_ and push ops onto queue_ under
 * mutex_. writerLoop takes up to 500 ops at a time, commits them in one transaction, and posts
 * recorded() or writeFailed() back to the store with queued calls. Keys recorded before loadKeys()
 * has read the disk wait in sessionKeys_, then merge into keys_. The destructor sets cancelReads_,
 * flushes the queue and waits for every thread.
 */
#include "history/historystore.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "history/sqlite.h"

#include <QMetaObject>
#include <QPointer>
#include <QtGlobal>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

namespace melvora::history {

namespace {

constexpr int kMaxBatch = 500;
constexpr auto kFirstRetry = std::chrono::milliseconds(250);
constexpr auto kLastRetry = std::chrono::seconds(15);

// The table's byte length comes first so table and path cannot run together: a table key "ab" with
// path "c" gives "2:abc", while "a" with "bc" gives "1:abc".
QByteArray keyOf(const QString& table, const QByteArray& path) {
  const QByteArray tableBytes = pathToBytes(tableKey(table));
  return QByteArray::number(tableBytes.size()) + ':' + tableBytes + path;
}

// Keeps every stored and remembered key within kMinKey..kMaxKey: 9 becomes 6, -8 becomes -6.
int boundedKey(int key) { return std::clamp(key, kMinKey, kMaxKey); }

// The statements the writer runs, prepared once on its connection.
struct WriterStatements {
  sql::Statement insert;
  sql::Statement setKey;
  sql::Statement setEnd;
  sql::Statement setFailed;
  sql::Statement find;

  // Prepares in order and returns the first code that is not SQLITE_OK, leaving the statements
  // after it empty; the writer then treats the database as unavailable.
  int prepare(sql::Connection& db) {
    int code = SQLITE_OK;
    insert = db.prepare(
        "INSERT INTO history (table_name, title, path, started_ms, played_ms, key_semitones) "
        "VALUES (?1, ?2, ?3, ?4, NULL, ?5)",
        code);
    if (code != SQLITE_OK) return code;
    setKey = db.prepare("UPDATE history SET key_semitones = ?2 WHERE id = ?1", code);
    if (code != SQLITE_OK) return code;
    setEnd = db.prepare("UPDATE history SET played_ms = ?2, key_semitones = ?3 WHERE id = ?1", code);
    if (code != SQLITE_OK) return code;
    setFailed = db.prepare("UPDATE history SET failed = 1, played_ms = NULL WHERE id = ?1", code);
    if (code != SQLITE_OK) return code;
    // When an earlier run wrote the same path and start more than once, the newest row wins.
    find = db.prepare("SELECT id FROM history WHERE path = ?1 AND started_ms = ?2 ORDER BY id DESC LIMIT 1", code);
    return code;
  }
};

}  // namespace

HistoryStore::HistoryStore(std::shared_ptr<Database> database, QObject* parent, Opening opening)
    : QObject(parent), database_(std::move(database)) {
  // At most two reads run at once, and each opens its own connection.
  readers_.setMaxThreadCount(2);
  // With AtStart the writer stays unstarted and ops pile up in queue_ until start(),
  // waitForWrites() or the destructor starts it.
  if (opening == Opening::AtOnce) start();
}

HistoryStore::~HistoryStore() {
  // Set first, so reader loops stop between rows and post nothing back to a store that is going
  // away.
  cancelReads_ = true;
  bool pending = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pending = !queue_.empty();
  }
  // Records made before the writer was started still go to the disk.
  if (pending) start();
  wake_.notify_all();
  // Joining waits for the writer's last try of whatever is queued; the readers are waited for
  // after it because every task uses this store.
  if (writer_.joinable()) writer_.join();
  readers_.waitForDone();
}

void HistoryStore::start() {
  // Only the first call starts the writer; later calls find it joinable.
  if (!writer_.joinable()) writer_ = std::thread([this] { writerLoop(); });
}

HistoryStore::RecordId HistoryStore::recordStart(const PlayStart& start) { return record(start, Op::Kind::Start); }

HistoryStore::RecordId HistoryStore::recordResumed(const PlayStart& start) { return record(start, Op::Kind::Resume); }

HistoryStore::RecordId HistoryStore::record(const PlayStart& start, Op::Kind kind) {
  // Pre-increment makes ids start at 1.
  const RecordId id = ++nextId_;
  Op op;
  op.kind = kind;
  op.id = id;
  op.record.table = start.table;
  op.record.title = start.title;
  op.record.path = start.path;
  // An invalid start becomes the current time, and every start is kept in UTC.
  op.record.startedUtc = (start.startedUtc.isValid() ? start.startedUtc : QDateTime::currentDateTimeUtc()).toUTC();
  op.record.key = boundedKey(start.key);
  // started_ keeps table and path, so the key, end and failure calls, which get only the id, can
  // find the rest.
  started_.insert(id, op.record);
  // Remembered before queuing, so lastKey() knows it before the disk does.
  rememberKey(op.record);
  enqueue(std::move(op));
  return id;
}

void HistoryStore::recordKey(RecordId id, int key) {
  const auto found = started_.find(id);
  // Ids this store never handed out are ignored.
  if (found == started_.end()) return;
  found->key = boundedKey(key);
  rememberKey(*found);
  Op op;
  op.kind = Op::Kind::Key;
  op.id = id;
  // Only the key travels; the writer takes the rest of the record from what it has already
  // written.
  op.record.key = found->key;
  enqueue(std::move(op));
}

void HistoryStore::recordEnd(RecordId id, qint64 playedMs, int key) {
  const auto found = started_.find(id);
  if (found == started_.end()) return;
  found->key = boundedKey(key);
  // A negative length is kept as 0: -40 gives 0.
  found->playedMs = std::max<qint64>(0, playedMs);
  rememberKey(*found);
  Op op;
  op.kind = Op::Kind::End;
  op.id = id;
  op.record.key = found->key;
  op.record.playedMs = found->playedMs;
  enqueue(std::move(op));
}

void HistoryStore::recordFailed(RecordId id) {
  const auto found = started_.find(id);
  if (found == started_.end()) return;
  found->failed = true;
  found->playedMs.reset();
  Op op;
  op.kind = Op::Kind::Failed;
  op.id = id;
  enqueue(std::move(op));
}

std::optional<int> HistoryStore::lastKey(const QString& table, const QByteArray& path) const {
  // Until the load finishes this answers nothing, even for keys this run has already put in
  // sessionKeys_.
  if (!keysReady_) return std::nullopt;
  const auto found = keys_.constFind(keyOf(table, path));
  if (found == keys_.constEnd()) return std::nullopt;
  return *found;
}

// Before the load finishes, keys go to sessionKeys_, which then overwrite the loaded ones; after
// it, they go straight into keys_.
void HistoryStore::rememberKey(const HistoryRecord& record) {
  (keysReady_ ? keys_ : sessionKeys_).insert(keyOf(record.table, record.path), record.key);
}

void HistoryStore::enqueue(Op op) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(op));
    // queued_ counts every op ever queued; waitForWrites() compares it with done_.
    ++queued_;
  }
  wake_.notify_one();
}

bool HistoryStore::waitForWrites(int timeoutMs) {
  // The writer is started first; otherwise ops queued before start() would never be done and the
  // wait would run to its timeout.
  start();
  std::unique_lock lock(mutex_);
  // A snapshot, so ops queued later are not waited for: with 7 ops ever queued, the wait ends once
  // done_ reaches 7.
  const quint64 target = queued_;
  return written_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done_ >= target; });
}

void HistoryStore::loadRecords(QObject* receiver, RecordsLoaded done) {
  // Tracks the receiver, so one destroyed before the result arrives gets no call.
  QPointer<QObject> target(receiver);
  readers_.start([this, target, done = std::move(done)] {
    std::vector<HistoryRecord> records;
    QString error;
    std::unique_ptr<sql::Connection> db = database_->connect(&error);
    if (db) {
      int code = SQLITE_OK;
      sql::Statement all = db->prepare(
          "SELECT id, table_name, title, path, started_ms, played_ms, key_semitones, failed FROM history "
          "ORDER BY started_ms, id",
          code);
      // code goes back to SQLITE_OK after each row, so the loop ends on SQLITE_DONE, on a prepare
      // or step error, or on a cancel.
      while (code == SQLITE_OK && !cancelReads_ && (code = all.step()) == SQLITE_ROW) {
        HistoryRecord& r = records.emplace_back();
        r.id = all.int64(0);
        r.table = pathFromBytes(all.bytes(1));
        r.title = pathFromBytes(all.bytes(2));
        r.path = all.bytes(3);
        r.startedUtc = QDateTime::fromMSecsSinceEpoch(all.int64(4), Qt::UTC);
        if (!all.isNull(5)) r.playedMs = all.int64(5);
        r.key = boundedKey(int(all.int64(6)));
        r.failed = all.int64(7) != 0;
        code = SQLITE_OK;
      }
      // SQLITE_DONE is the normal end; any other code keeps the records read so far along with the
      // connection's error text.
      if (code != SQLITE_OK && code != SQLITE_DONE) error = db->errorText();
    }
    if (cancelReads_) return;
    // Through the store, which outlives its readers; the receiver is looked
    // at on its own thread.
    QMetaObject::invokeMethod(
        this,
        [target, done, records = std::move(records), error]() mutable {
          if (target) done(std::move(records), error);
        },
        Qt::QueuedConnection);
  });
}

void HistoryStore::loadKeys() {
  readers_.start([this] {
    QHash<QByteArray, int> keys;
    if (std::unique_ptr<sql::Connection> db = database_->connect()) {
      int code = SQLITE_OK;
      sql::Statement all =
          db->prepare("SELECT table_name, path, key_semitones FROM history ORDER BY started_ms, id", code);
      // Rows come oldest first, so a later record's key overwrites an earlier one's and the latest
      // wins; an error just ends the loop with the keys read so far.
      while (code == SQLITE_OK && !cancelReads_ && all.step() == SQLITE_ROW)
        keys.insert(keyOf(pathFromBytes(all.bytes(0)), all.bytes(1)), boundedKey(int(all.int64(2))));
    }
    if (cancelReads_) return;
    QMetaObject::invokeMethod(
        this,
        [this, keys = std::move(keys)]() mutable {
          // What this run recorded meanwhile is newer than anything read.
          for (auto it = sessionKeys_.cbegin(); it != sessionKeys_.cend(); ++it) keys.insert(it.key(), it.value());
          sessionKeys_.clear();
          // keysReady_ turns true in the same GUI-thread call as the merge, so no key that
          // rememberKey() puts in sessionKeys_ can miss it.
          keys_ = std::move(keys);
          keysReady_ = true;
          Q_EMIT keysLoaded();
        },
        Qt::QueuedConnection);
  });
}

void HistoryStore::writerLoop() {
  const DatabaseOpened opened = database_->open();
  QMetaObject::invokeMethod(
      this,
      [this, opened] {
        // opened_ is set on the GUI thread, where opened() reads it.
        opened_ = opened;
        Q_EMIT databaseOpened(opened);
      },
      Qt::QueuedConnection);

  QString error = opened.error;
  // error keeps the open's message when the open failed, or the connect's message when that fails.
  std::unique_ptr<sql::Connection> db = opened.ready() ? database_->connect(&error) : nullptr;
  WriterStatements statements;
  // A statement that will not prepare leaves the run without a database: db is dropped and error
  // takes its text.
  if (db && statements.prepare(*db) != SQLITE_OK) {
    error = db->errorText();
    db.reset();
  }
  if (db) {
    // Keys are read from the disk only when the writer has a usable connection.
    loadKeys();
  } else {
    // No database: this run's keys are all there is.
    QMetaObject::invokeMethod(
        this,
        [this] {
          keys_ = std::move(sessionKeys_);
          sessionKeys_.clear();
          keysReady_ = true;
          Q_EMIT keysLoaded();
        },
        Qt::QueuedConnection);
  }

  QHash<RecordId, HistoryRecord> written;  // this run's records as on the disk, with their ids
  auto retry = std::chrono::milliseconds(kFirstRetry);
  bool toldUnavailable = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    // The mutex is held between waits; the loop ends only on a stop with an empty queue.
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) break;  // stopping with nothing left
    const std::size_t count = std::min<std::size_t>(queue_.size(), kMaxBatch);
    // The ops are copied, not removed: they stay at the queue's front until committed or given up,
    // so a failed batch is tried again whole and in order. For example, 1200 queued ops go as 500,
    // 500 and 200.
    const std::vector<Op> batch(queue_.begin(), queue_.begin() + qsizetype(count));
    // A batch taken after stopping_ is set gets a single try.
    const bool lastTry = stopping_;
    lock.unlock();

    QHash<RecordId, HistoryRecord> changed;
    bool ok = false;
    QString reason = error;
    if (db) {
      // BEGIN IMMEDIATE takes the write lock before any op runs.
      int code = db->exec("BEGIN IMMEDIATE");
      for (const Op& op : batch) {
        // After the first failure the remaining ops are skipped and the batch rolls back.
        if (code != SQLITE_OK) break;
        HistoryRecord record;
        if (op.kind == Op::Kind::Resume) {
          // A record of an earlier run: found by its song and start, or
          // written now if that run never got to write it.
          statements.find.reset();
          statements.find.bindBlob(1, op.record.path).bind(2, op.record.startedUtc.toMSecsSinceEpoch());
          const int found = statements.find.step();
          // When the row is found nothing is written: this run's id is mapped to the earlier run's
          // row, so later Key and End ops update that row.
          if (found == SQLITE_ROW) {
            record = op.record;
            record.id = statements.find.int64(0);
            changed.insert(op.id, record);
            continue;
          }
          // A step error sets code, which ends the batch at the next op.
          if (found != SQLITE_DONE) {
            code = sqlite3_extended_errcode(db->handle());
            continue;
          }
        }
        if (op.kind == Op::Kind::Start || op.kind == Op::Kind::Resume) {
          record = op.record;
          statements.insert.reset();
          statements.insert.bindText(1, pathToBytes(record.table))
              .bindText(2, pathToBytes(record.title))
              .bindBlob(3, record.path)
              .bind(4, record.startedUtc.toMSecsSinceEpoch())
              .bind(5, qint64(record.key));
          code = statements.insert.step() == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db->handle());
          record.id = db->lastInsertId();
        } else {
          // The start may be in this batch (changed) or in a committed earlier one (written). Ops
          // whose start was never committed, such as one given up at a failed last try, are
          // skipped and still count as done.
          if (const auto inBatch = changed.constFind(op.id); inBatch != changed.constEnd())
            record = *inBatch;
          else if (const auto before = written.constFind(op.id); before != written.constEnd())
            record = *before;
          else
            continue;  // its start was never written
          if (op.kind == Op::Kind::Failed) {
            record.failed = true;
            record.playedMs.reset();
            statements.setFailed.reset();
            statements.setFailed.bind(1, record.id);
            code = statements.setFailed.step() == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db->handle());
            changed.insert(op.id, record);
            // The continue skips the shared insert below, which this branch has already made.
            continue;
          }
          record.key = op.record.key;
          sql::Statement& update = op.kind == Op::Kind::Key ? statements.setKey : statements.setEnd;
          update.reset();
          update.bind(1, record.id);
          if (op.kind == Op::Kind::Key) {
            update.bind(2, qint64(record.key));
          } else {
            record.playedMs = op.record.playedMs;
            update.bind(2, record.playedMs.value_or(0)).bind(3, qint64(record.key));
          }
          code = update.step() == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db->handle());
        }
        // changed holds only this try's results, and a rolled-back batch leaves written as it was,
        // so a retry starts from the same state.
        changed.insert(op.id, record);
      }
      if (code == SQLITE_OK) code = db->exec("COMMIT");
      ok = code == SQLITE_OK;
      if (!ok) {
        reason = db->errorText();
        db->exec("ROLLBACK");
      }
    }

    // Without a database the batch is dropped at once and counted as done, so waitForWrites() is
    // not held up; writeFailed() is told only once for the run.
    if (ok || !db) {
      if (ok) {
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) written.insert(it.key(), it.value());
        // Signals go out in row-id order; a record changed twice in one batch is sent once, in its
        // final state.
        std::vector<HistoryRecord> records(changed.cbegin(), changed.cend());
        std::sort(records.begin(), records.end(),
                  [](const HistoryRecord& a, const HistoryRecord& b) { return a.id < b.id; });
        QMetaObject::invokeMethod(
            this,
            [this, records = std::move(records)] {
              for (const HistoryRecord& record : records) Q_EMIT recorded(record);
            },
            Qt::QueuedConnection);
      } else if (!toldUnavailable) {
        toldUnavailable = true;
        QMetaObject::invokeMethod(this, [this, reason] { Q_EMIT writeFailed(reason); }, Qt::QueuedConnection);
      }
      // Any success resets the retry delay.
      retry = kFirstRetry;
      lock.lock();
      // Only enqueue() adds to the queue, and only at the back, so the batch is still the first
      // count ops.
      queue_.erase(queue_.begin(), queue_.begin() + qsizetype(count));
      done_ += count;
      written_.notify_all();
      continue;
    }

    // Kept in the queue and tried again, later each time; at the end, once.
    QMetaObject::invokeMethod(this, [this, reason] { Q_EMIT writeFailed(reason); }, Qt::QueuedConnection);
    lock.lock();
    // At the last try the batch is dropped with a warning, and the next batch also gets only one
    // try, because stopping_ stays set.
    if (lastTry) {
      qWarning("history: %zu records could not be written at the end: %s", count, qPrintable(reason));
      queue_.erase(queue_.begin(), queue_.begin() + qsizetype(count));
      done_ += count;
      written_.notify_all();
      continue;
    }
    // Only stopping_ cuts this wait short; ops queued meanwhile wait for it to end.
    wake_.wait_for(lock, retry, [&] { return stopping_; });
    // The waits run 250, 500, 1000, 2000, 4000 and 8000 ms, then 15000 each time, because 16000 is
    // capped.
    retry = std::min<std::chrono::milliseconds>(retry * 2, kLastRetry);
  }
}

}  // namespace melvora::history
