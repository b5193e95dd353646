/*
 * Saves the song list and rotation to a binary file in the data folder and reads them back at
 * start. The file is a fixed header, one record per song, the rotation and a trailing CRC-32 of
 * all before it, all little-endian. open() locks the folder and starts one writer thread, which
 * writes only the latest list and show handed to it. write(), discard() and the end calls wait for
 * that thread first. Whether the file is rewritten at exit depends on ownsFile_, which is set once
 * this run saves or adopts the list.
 */
#include "queue/songliststore.h"

#include "common/pathcodec.h"

#include <QtEndian>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <zlib.h>

namespace melvora::queue {

namespace {

constexpr char kMagic[8] = {'M', 'L', 'V', 'S', 'O', 'N', 'G', 'S'};
// 1: the songs; 2: each song's queueing time and key, then the rotation.
constexpr quint32 kFormat = 2;
// A song's key that is not set.
constexpr qint8 kNoKey = -128;
// The only flag bit; any other set bit makes a file damaged.
constexpr quint32 kEndedCleanly = 1;
// 28 bytes before the first song.
constexpr int kHeaderBytes = 8 + 4 + 4 + 8 + 4;  // magic, format, flags, time, count
// Reads of the list stop at 1 GiB.
constexpr qsizetype kMaxFileBytes = qsizetype(1) << 30;

const char* const kFileName = "songlist.dat";
const char* const kLockName = "songlist.lock";
// What a write that a crash cut short leaves behind.
const char* const kTempName = "songlist.dat.tmp";
const char* const kAsideName = "songlist.dat.broken";
const char* const kShowName = "show.dat";
// Reads of the show stop at 64 KiB.
constexpr qsizetype kMaxShowBytes = 64 * 1024;

quint32 crc32Of(QByteArrayView bytes) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  // zlib takes lengths in 32 bits.
  while (!bytes.isEmpty()) {
    // Chunks of at most 2^30 bytes always fit zlib's 32-bit length.
    const qsizetype part = std::min<qsizetype>(bytes.size(), qsizetype(1) << 30);
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), uInt(part));
    bytes = bytes.sliced(part);
  }
  return quint32(crc);
}

// Each value is written little-endian at its exact width.
template <typename T>
void put(QByteArray& out, T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

// A 32-bit length, then the bytes.
void putBytes(QByteArray& out, const QByteArray& bytes) {
  put<quint32>(out, quint32(bytes.size()));
  out.append(bytes);
}

// Text is stored through pathToBytes, the path encoding, and read back through pathFromBytes.
void putText(QByteArray& out, const QString& text) { putBytes(out, pathToBytes(text)); }

// Reads from the front of the bytes; false once they run out.
struct Reader {
  QByteArrayView rest;
  template <typename T>
  bool get(T& value) {
    // A short read fails and leaves the value untouched.
    if (rest.size() < qsizetype(sizeof(T))) return false;
    value = qFromLittleEndian<T>(rest.data());
    rest = rest.sliced(sizeof(T));
    return true;
  }
  bool getBytes(QByteArray& bytes) {
    quint32 size = 0;
    // A length that runs past the remaining bytes fails.
    if (!get(size) || rest.size() < qsizetype(size)) return false;
    bytes = rest.first(size).toByteArray();
    rest = rest.sliced(size);
    return true;
  }
  bool getText(QString& text) {
    QByteArray bytes;
    if (!getBytes(bytes)) return false;
    text = pathFromBytes(bytes);
    return true;
  }
};

}  // namespace

QByteArray encodeSongList(const SavedSongList& list) {
  QByteArray out;
  // Reserves a rough 96 bytes per song.
  out.reserve(kHeaderBytes + qsizetype(list.songs.size()) * 96);
  out.append(kMagic, sizeof kMagic);
  put<quint32>(out, kFormat);
  put<quint32>(out, list.endedCleanly ? kEndedCleanly : 0);
  // An invalid time is stored as 0.
  put<qint64>(out, list.lastChange.isValid() ? list.lastChange.toMSecsSinceEpoch() : 0);
  put<quint32>(out, quint32(list.songs.size()));
  quint32 number = 0;
  for (const QueuedSong& song : list.songs) {
    put<quint8>(out, song.played ? 1 : 0);
    // The row's 1-based number as text; decoding reads it and drops it.
    putText(out, QString::number(++number));
    putText(out, song.table);
    putText(out, song.title);
    putBytes(out, song.path);
    put<qint64>(out, song.queuedAt.isValid() ? song.queuedAt.toMSecsSinceEpoch() : 0);
    put<qint8>(out, song.key ? qint8(*song.key) : kNoKey);
  }
  put<quint8>(out, list.rotation.used ? 1 : 0);
  put<quint32>(out, quint32(list.rotation.tables.size()));
  for (const RotationTable& table : list.rotation.tables) {
    putText(out, table.key);
    putText(out, table.name);
    // Bit 1 is held, bit 2 sang this round.
    put<quint8>(out, quint8((table.held ? 1 : 0) | (table.sangThisRound ? 2 : 0)));
  }
  // The checksum covers every byte before it, magic included.
  put<quint32>(out, crc32Of(out));
  return out;
}

ReadProblem decodeSongList(QByteArrayView bytes, SavedSongList& list) {
  // Reset first, so a failure leaves an empty list.
  list = SavedSongList{};
  if (bytes.size() < qsizetype(sizeof kMagic))
    return QByteArrayView(kMagic, sizeof kMagic).startsWith(bytes) ? ReadProblem::Truncated : ReadProblem::Damaged;
  if (bytes.first(sizeof kMagic) != QByteArrayView(kMagic, sizeof kMagic)) return ReadProblem::Damaged;
  Reader in{bytes.sliced(sizeof kMagic)};
  quint32 format = 0, flags = 0, count = 0;
  qint64 changed = 0;
  if (!in.get(format)) return ReadProblem::Truncated;
  // A later version may lay out the rest as it likes.
  if (format > kFormat) return ReadProblem::NewerFormat;
  // Format 0 was never written.
  if (format < 1) return ReadProblem::Damaged;
  if (!in.get(flags) || !in.get(changed) || !in.get(count)) return ReadProblem::Truncated;
  if (count > quint32(kMaxSongs) || (flags & ~kEndedCleanly) != 0) return ReadProblem::Damaged;
  std::vector<QueuedSong> songs;
  // 17 bytes is the smallest song record (a played byte and four length prefixes), so a huge count
  // in a short file cannot reserve much.
  songs.reserve(std::min<qsizetype>(count, in.rest.size() / 17));
  for (quint32 i = 0; i < count; ++i) {
    QueuedSong song;
    quint8 played = 0;
    QByteArray number;
    if (!in.get(played) || !in.getBytes(number) || !in.getText(song.table) || !in.getText(song.title) ||
        !in.getBytes(song.path))
      return ReadProblem::Truncated;
    if (played > 1) return ReadProblem::Damaged;
    song.played = played == 1;
    // Format 1 records have no queueing time or key.
    if (format >= 2) {
      qint64 queued = 0;
      qint8 key = kNoKey;
      if (!in.get(queued) || !in.get(key)) return ReadProblem::Truncated;
      // 0 stands for a time that was never set.
      if (queued != 0) song.queuedAt = QDateTime::fromMSecsSinceEpoch(queued, Qt::UTC);
      if (key != kNoKey) song.key = key;
    }
    songs.push_back(std::move(song));
  }
  RotationState rotation;
  // A format 1 file leaves the rotation empty.
  if (format >= 2) {
    quint8 used = 0;
    quint32 tables = 0;
    if (!in.get(used) || !in.get(tables)) return ReadProblem::Truncated;
    if (used > 1 || tables > quint32(kMaxSongs)) return ReadProblem::Damaged;
    rotation.used = used == 1;
    for (quint32 i = 0; i < tables; ++i) {
      RotationTable table;
      quint8 state = 0;
      if (!in.getText(table.key) || !in.getText(table.name) || !in.get(state)) return ReadProblem::Truncated;
      // Only the two flag bits are allowed.
      if (state > 3) return ReadProblem::Damaged;
      table.held = (state & 1) != 0;
      table.sangThisRound = (state & 2) != 0;
      rotation.tables.push_back(std::move(table));
    }
  }
  quint32 stored = 0;
  if (!in.get(stored)) return ReadProblem::Truncated;
  // Trailing bytes or a checksum mismatch make the file damaged; enough bytes were read to make
  // size - 4 valid.
  if (!in.rest.isEmpty() || stored != crc32Of(bytes.first(bytes.size() - 4))) return ReadProblem::Damaged;
  // The list is filled only once every check passes.
  list.lastChange = QDateTime::fromMSecsSinceEpoch(changed, Qt::UTC);
  list.endedCleanly = (flags & kEndedCleanly) != 0;
  list.songs = std::move(songs);
  list.rotation = std::move(rotation);
  return ReadProblem::None;
}

// --- SongListStore ---

struct SongListStore::Writer {
  std::mutex mutex;
  std::condition_variable wake;
  // What waits to be written: the latest list and show handed over.
  std::optional<SavedSongList> list;
  std::optional<QByteArray> show;
  // True while the thread writes outside the lock, so finishWriting still waits.
  bool busy = false;
  bool stop = false;
  // About list writes only; show writes never set it.
  bool lastFailed = false;
  QString error;
  std::thread thread;
};

SongListStore::SongListStore(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), writer_(std::make_unique<Writer>()) {}

SongListStore::~SongListStore() {
  // With no thread started there is nothing to stop.
  if (!writer_->thread.joinable()) return;
  {
    std::lock_guard lock(writer_->mutex);
    // Set under the lock so the thread's wait predicate sees it.
    writer_->stop = true;
  }
  writer_->wake.notify_all();
  // The thread writes whatever is still pending before it returns, so handed-over work is not lost
  // at destruction.
  writer_->thread.join();
}

QString SongListStore::filePath() const { return folder_.pathOf(kFileName); }

QString SongListStore::error() const {
  std::lock_guard lock(writer_->mutex);
  return writer_->error;
}

void SongListStore::setError(const QString& error) {
  std::lock_guard lock(writer_->mutex);
  writer_->error = error;
}

SongListStore::Opened SongListStore::open() {
  Opened opened;
  switch (folder_.lock(kLockName)) {
    // Another copy holds the lock: no reading and no thread.
    case DataFolder::Lock::HeldElsewhere: opened.start = Start::SecondCopy; return opened;
    case DataFolder::Lock::Failed: setError(folder_.error()); return opened;
    case DataFolder::Lock::Owned: break;
  }
  opened.start = Start::Saving;
  // Leftovers of a write a crash cut short.
  folder_.remove(kTempName);
  folder_.remove("show.dat.tmp");

  QByteArray bytes;
  SavedSongList saved;
  bool found = true;
  switch (folder_.read(kFileName, bytes, kMaxFileBytes)) {
    case DataFolder::Read::Missing: found = false; break;
    case DataFolder::Read::Read: opened.problem = decodeSongList(bytes, saved); break;
    case DataFolder::Read::Failed: opened.problem = ReadProblem::Unreadable; break;
  }
  // A missing file leaves the problem at None and found false, so nothing is restored.
  if (opened.problem == ReadProblem::None) {
    if (found) {
      QByteArray show;
      if (folder_.read(kShowName, show, kMaxShowBytes) == DataFolder::Read::Read) opened.show = show;
      opened.saved = saved;
      lastChange_ = saved.lastChange;
      // An empty saved list is not offered for restore, though its time is kept.
      if (!saved.songs.empty()) restorable_ = std::move(saved);
    }
  } else if (!folder_.setAside(kFileName, kAsideName, &opened.setAsideAs)) {
    // It cannot even be moved: leave it, but never write over it.
    setError(folder_.error());
    folder_.release();
    opened.start = Start::CannotSave;
    return opened;
  }
  // Only this path starts the writer thread.
  writer_->thread = std::thread([this] { writeOnThread(); });
  return opened;
}

void SongListStore::writeOnThread() {
  std::unique_lock lock(writer_->mutex);
  for (;;) {
    writer_->wake.wait(lock, [this] { return writer_->stop || writer_->list || writer_->show; });
    // Even after stop, pending work is written first; the thread returns only when nothing is
    // left.
    if (!writer_->list && !writer_->show) return;  // stopped, nothing left
    // Only the latest hand-over is taken: three saveLater calls during one write become one more
    // write.
    std::optional<SavedSongList> list = std::exchange(writer_->list, std::nullopt);
    std::optional<QByteArray> show = std::exchange(writer_->show, std::nullopt);
    writer_->busy = true;
    lock.unlock();
    QString failed;
    if (list && !folder_.replace(kFileName, encodeSongList(*list))) failed = folder_.error();
    // Show writes are not flushed to disk, and their failure is not recorded.
    if (show) folder_.replace(kShowName, *show, DataFolder::Flush::No);
    // Told before anyone waiting for the write hears that it is done.
    if (!failed.isEmpty()) Q_EMIT writeFailed(failed);
    lock.lock();
    writer_->busy = false;
    if (list) {
      // lastFailed and the error follow the last list write.
      writer_->lastFailed = !failed.isEmpty();
      writer_->error = failed;
    }
    writer_->wake.notify_all();
  }
}

bool SongListStore::finishWriting() {
  std::unique_lock lock(writer_->mutex);
  // Waits until nothing is pending and the thread is not mid-write.
  writer_->wake.wait(lock, [this] { return !writer_->list && !writer_->show && !writer_->busy; });
  return !writer_->lastFailed;
}

SavedSongList SongListStore::listOf(const std::vector<QueuedSong>& songs, const RotationState& rotation,
                                     bool endedCleanly) const {
  SavedSongList list;
  // Keeps the time of the last save, or of the loaded file; the current time when neither exists.
  list.lastChange = lastChange_.isValid() ? lastChange_ : QDateTime::currentDateTimeUtc();
  list.endedCleanly = endedCleanly;
  list.songs = songs;
  list.rotation = rotation;
  return list;
}

bool SongListStore::write(const SavedSongList& list) {
  if (!saving()) return false;
  // Here and now, after whatever the thread still had.
  finishWriting();
  // Written on the caller's thread.
  const bool written = folder_.replace(kFileName, encodeSongList(list));
  std::lock_guard lock(writer_->mutex);
  writer_->lastFailed = !written;
  writer_->error = written ? QString() : folder_.error();
  return written;
}

bool SongListStore::saveShow(const QByteArray& show) {
  if (!saving()) return false;
  {
    std::lock_guard lock(writer_->mutex);
    writer_->show = show;
  }
  writer_->wake.notify_all();
  return true;
}

bool SongListStore::save(const std::vector<QueuedSong>& songs, const RotationState& rotation) {
  if (!saving()) return false;
  ownsFile_ = true;
  lastChange_ = QDateTime::currentDateTimeUtc();
  return write(listOf(songs, rotation, false));
}

bool SongListStore::saveLater(const std::vector<QueuedSong>& songs, const RotationState& rotation) {
  if (!saving()) return false;
  ownsFile_ = true;
  lastChange_ = QDateTime::currentDateTimeUtc();
  SavedSongList list = listOf(songs, rotation, false);
  {
    std::lock_guard lock(writer_->mutex);
    writer_->list = std::move(list);
  }
  writer_->wake.notify_all();
  return true;
}

void SongListStore::adopt() {
  if (saving()) ownsFile_ = true;
}

// Waits for the thread, then removes the file and forgets what could be restored; ownsFile_ drops,
// so a clean end does not write it back.
bool SongListStore::discard() {
  if (!saving()) return false;
  finishWriting();
  ownsFile_ = false;
  restorable_.reset();
  if (!folder_.remove(kFileName)) {
    setError(folder_.error());
    return false;
  }
  return true;
}

bool SongListStore::endCleanly(const std::vector<QueuedSong>& songs, const RotationState& rotation) {
  // A list this run never saved or adopted is left on disk as found; pending writes still finish,
  // and it counts as success.
  if (!saving() || !ownsFile_) {
    finishWriting();
    return true;
  }
  return write(listOf(songs, rotation, true));
}

bool SongListStore::endKeepingShow(const std::vector<QueuedSong>& songs, const RotationState& rotation,
                                   const QByteArray& show) {
  if (!saving()) return true;
  ownsFile_ = true;
  if (!write(listOf(songs, rotation, false))) return false;
  // Unlike saveShow, this write is flushed to disk.
  return folder_.replace(kShowName, show, DataFolder::Flush::ToDisk);
}

void SongListStore::rememberCleared(std::vector<QueuedSong> songs, RotationState rotation) {
  // An empty list leaves nothing to restore, and the one held before is kept.
  if (!saving() || songs.empty()) return;
  SavedSongList list;
  list.lastChange = QDateTime::currentDateTimeUtc();
  list.songs = std::move(songs);
  list.rotation = std::move(rotation);
  restorable_ = std::move(list);
}

}  // namespace melvora::queue
