/*
 * Keeps the song list in a binary file so it survives a crash, and decides at start whether this
 * process may write it. The file is little-endian: magic bytes, a format number, a flags word
 * whose only bit marks a clean end, the last change in milliseconds, the song count, then each
 * song's played byte and four length-prefixed texts, closed by a CRC-32 of everything before it.
 * SongListStore::open runs first: it takes an exclusive flock on a separate lock file, reads or
 * sets aside the old file, and records what is restorable. The writing methods return early unless
 * saving() holds. Each write goes to a temporary file that is synced and then renamed over the
 * real one.
 */
#include "app/songliststore.h"

#include "app/songlist.h"
#include "common/pathcodec.h"
#include "rows/reportlistmodel.h"

#include <QColor>
#include <QLocale>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace melvora::app {

namespace {

constexpr char kMagic[8] = {'M', 'L', 'V', 'S', 'O', 'N', 'G', 'S'};
constexpr quint32 kFormat = 1;
constexpr quint32 kEndedCleanly = 1;
constexpr int kHeaderBytes = 8 + 4 + 4 + 8 + 4;  // magic, format, flags, time, count
// A file larger than 1 GiB is refused as unreadable rather than loaded.
constexpr qsizetype kMaxFileBytes = qsizetype(1) << 30;

const char* const kFileName = "songlist.dat";
const char* const kTempName = "songlist.tmp";
const char* const kLockName = "songlist.lock";

// Built at compile time: entry i is the byte value i put through eight shift-and-xor steps, so
// crc32 can fold in a whole byte with one lookup.
constexpr std::array<quint32, 256> makeCrcTable() {
  std::array<quint32, 256> table{};
  for (quint32 i = 0; i < 256; ++i) {
    quint32 c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<quint32, 256> kCrcTable = makeCrcTable();

quint32 crc32(QByteArrayView bytes) {
  // Starting from all ones and inverting at the end means that leading zero bytes still change the
  // result.
  quint32 c = 0xFFFFFFFFu;
  for (char ch : bytes) c = kCrcTable[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

template <typename T>
void put(QByteArray& out, T value) {
  // Fixed little-endian bytes, so the file reads the same on machines of either byte order.
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  out.append(bytes, sizeof(T));
}

void putText(QByteArray& out, const QString& text) {
  // The length comes first as 32 bits, then the raw path bytes, so a name that is not UTF-8 comes
  // back exactly.
  const QByteArray bytes = pathToBytes(text);
  put<quint32>(out, quint32(bytes.size()));
  out.append(bytes);
}

// Reads from the front of the bytes; false once they run out.
struct Reader {
  QByteArrayView rest;
  template <typename T>
  bool get(T& value) {
    if (rest.size() < qsizetype(sizeof(T))) return false;
    value = qFromLittleEndian<T>(rest.data());
    rest = rest.sliced(sizeof(T));
    return true;
  }
  bool getText(QString& text) {
    quint32 size = 0;
    // The length is checked against what is left before anything is read, so a corrupt length such
    // as 0xFFFFFFFF fails instead of reading past the end.
    if (!get(size) || rest.size() < qsizetype(size)) return false;
    text = pathFromBytes(rest.first(size));
    rest = rest.sliced(size);
    return true;
  }
};

QByteArray fileBytes(const QString& folder, const char* name) {
  QByteArray path = pathToBytes(folder);
  // For example, folder "/data" gives "/data/songlist.dat"; a folder already ending in '/' gets no
  // second one.
  if (!path.endsWith('/')) path += '/';
  return path + name;
}

// Creates the folder and the ones above it.
bool makeFolders(const QByteArray& path) {
  // Each prefix that ends just before a '/', and finally the whole path, is made in turn: "/a/b"
  // makes "/a" and then "/a/b". Starting at 1 skips the root itself.
  for (qsizetype at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const QByteArray part = path.first(at);
    // An existing entry is accepted here; the stat below checks that the whole path really is a
    // folder.
    if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st{};
  return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    // A write broken by a signal is retried, and a short write continues where it stopped. Zero
    // bytes written counts as failure, so the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

enum class Loaded { Missing, Read, Failed };

Loaded readFile(const QByteArray& path, QByteArray& bytes) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  // Only a missing file counts as Missing; a permission or other error is Failed, which open
  // reports as Unreadable.
  if (fd < 0) return errno == ENOENT ? Loaded::Missing : Loaded::Failed;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // Fails as soon as the total would pass kMaxFileBytes, before appending.
    if (n < 0 || bytes.size() + n > kMaxFileBytes) {
      ::close(fd);
      return Loaded::Failed;
    }
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  ::close(fd);
  return Loaded::Read;
}

}  // namespace

QByteArray encodeSongList(const SavedSongList& list) {
  QByteArray out;
  // 96 bytes per song is only a sizing guess; a wrong guess costs a reallocation and nothing else.
  out.reserve(kHeaderBytes + qsizetype(list.songs.size()) * 96);
  out.append(kMagic, sizeof kMagic);
  put<quint32>(out, kFormat);
  put<quint32>(out, list.endedCleanly ? kEndedCleanly : 0);
  // An invalid time is written as 0 ms.
  put<qint64>(out, list.lastChange.isValid() ? list.lastChange.toMSecsSinceEpoch() : 0);
  put<quint32>(out, quint32(list.songs.size()));
  for (const SavedSong& song : list.songs) {
    put<quint8>(out, song.played ? 1 : 0);
    putText(out, song.number);
    putText(out, song.table);
    putText(out, song.title);
    putText(out, song.path);
  }
  // Covers the magic through the last song; decodeSongList recomputes it over all bytes except the
  // final four.
  put<quint32>(out, crc32(out));
  return out;
}

ReadProblem decodeSongList(QByteArrayView bytes, SavedSongList& list) {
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
  // A format below kFormat is treated as damage.
  if (format != kFormat) return ReadProblem::Damaged;
  if (!in.get(flags) || !in.get(changed) || !in.get(count)) return ReadProblem::Truncated;
  // A count above kMaxSongs, or any flag bit other than the clean-end bit, is damage, and this is
  // checked before anything is reserved.
  if (count > quint32(kMaxSongs) || (flags & ~kEndedCleanly) != 0) return ReadProblem::Damaged;
  std::vector<SavedSong> songs;
  // Each song takes at least 17 bytes (the played byte and four 4-byte lengths), so the
  // reservation is bounded by the bytes left: a count of 1000 with 170 bytes left reserves 10.
  songs.reserve(std::min<qsizetype>(count, in.rest.size() / 17));
  for (quint32 i = 0; i < count; ++i) {
    SavedSong song;
    quint8 played = 0;
    if (!in.get(played) || !in.getText(song.number) || !in.getText(song.table) || !in.getText(song.title) ||
        !in.getText(song.path))
      return ReadProblem::Truncated;
    // Only 0 and 1 are valid played bytes.
    if (played > 1) return ReadProblem::Damaged;
    song.played = played == 1;
    songs.push_back(std::move(song));
  }
  quint32 stored = 0;
  if (!in.get(stored)) return ReadProblem::Truncated;
  // Bytes after the checksum count as damage too. At least 32 bytes have been read by now, so the
  // size - 4 cannot go negative.
  if (!in.rest.isEmpty() || stored != crc32(bytes.first(bytes.size() - 4))) return ReadProblem::Damaged;
  // The list is filled only on success; every failure leaves the default set at the top.
  list.lastChange = QDateTime::fromMSecsSinceEpoch(changed, Qt::UTC);
  list.endedCleanly = (flags & kEndedCleanly) != 0;
  list.songs = std::move(songs);
  return ReadProblem::None;
}

QString readProblemText(ReadProblem problem) {
  switch (problem) {
    case ReadProblem::Damaged: return QStringLiteral("it is damaged");
    case ReadProblem::Truncated: return QStringLiteral("it is cut short");
    case ReadProblem::NewerFormat: return QStringLiteral("it was saved by a newer version of the program");
    case ReadProblem::Unreadable: return QStringLiteral("it cannot be read");
    case ReadProblem::None: break;
  }
  return QString();
}

namespace {
QString songsText(std::size_t count) {
  // For example, 1 gives "1 song", and 0 or 3 give "0 songs" or "3 songs".
  return count == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(count);
}
}  // namespace

QString restoreTitle() { return QStringLiteral("Restore Song List"); }

QString whenText(const QDateTime& when) {
  return QLocale::system().toString(when.toLocalTime(), QLocale::ShortFormat);
}

QString restoreQuestion(const SavedSongList& saved) {
  return QStringLiteral("Restore the song list from %1 (%2)?").arg(whenText(saved.lastChange), songsText(saved.songs.size()));
}

QString replaceQuestion(int songsNow, const SavedSongList& saved) {
  return QStringLiteral("Replace the %1 in the song list with the list from %2 (%3)?")
      .arg(songsText(std::size_t(songsNow)), whenText(saved.lastChange), songsText(saved.songs.size()));
}

std::vector<SavedSong> songsOf(const ReportListModel& list) {
  std::vector<SavedSong> songs;
  const int rows = list.count();
  songs.reserve(rows);
  // The same red that markPlayed sets, compared exactly; any other colour counts as not played.
  const QColor red(255, 0, 0);
  for (int row = 1; row <= rows; ++row) {
    // Columns 0 to 3 are the number, table, title and path, in the order that appendSongs writes
    // them back.
    songs.push_back({list.text(row, 0), list.text(row, 1), list.text(row, kTitleColumn), list.text(row, 3),
                     list.cellColor(row, kTitleColumn) == red});
  }
  return songs;
}

void appendSongs(ReportListModel& list, const std::vector<SavedSong>& songs) {
  list.beginBatch();
  for (const SavedSong& song : songs) {
    const int row = list.addRow({song.number, song.table, song.title, song.path});
    // The row number that addRow returns is marked at once, so the played colour lands on the row
    // just added.
    if (song.played) markPlayed(list, row);
  }
  list.endBatch();
}

// --- SongListStore ---

SongListStore::SongListStore(QString folder) : folder_(std::move(folder)) {}

SongListStore::~SongListStore() {
  if (folderFd_ >= 0) ::close(folderFd_);
  if (lockFd_ >= 0) ::close(lockFd_);  // drops the lock
}

QString SongListStore::filePath() const { return pathFromBytes(fileBytes(folder_, kFileName)); }

// Returns false in every case so callers can write return fail(...).
bool SongListStore::fail(const QString& what, int errorNumber) {
  error_ = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errorNumber));
  return false;
}

SongListStore::Opened SongListStore::open() {
  Opened opened;
  const QByteArray folder = pathToBytes(folder_);
  // An empty folder path means open returns before touching the disk.
  if (folder.isEmpty()) {
    error_ = QStringLiteral("there is no data folder for it");
    return opened;
  }
  if (!makeFolders(folder)) {
    fail(QStringLiteral("the folder \"%1\" cannot be made").arg(displayPath(folder_)), errno);
    return opened;
  }
  // The lock lives in its own file, so the data file can be renamed and replaced while the lock is
  // held.
  const int lock = ::open(fileBytes(folder_, kLockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) {
    fail(QStringLiteral("the lock file in \"%1\" cannot be made").arg(displayPath(folder_)), errno);
    return opened;
  }
  // Non-blocking: when another running copy holds the lock, the call fails at once with
  // EWOULDBLOCK, and this copy starts as SecondCopy without reading the saved list.
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close can change it.
    const int why = errno;
    ::close(lock);
    if (why == EWOULDBLOCK) {
      opened.start = Start::SecondCopy;
      return opened;
    }
    fail(QStringLiteral("the lock file in \"%1\" cannot be locked").arg(displayPath(folder_)), why);
    return opened;
  }
  // The folder is kept open so it can be fsynced after renames and unlinks.
  folderFd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) {
    ::close(lock);
    fail(QStringLiteral("the folder \"%1\" cannot be opened").arg(displayPath(folder_)), errno);
    return opened;
  }
  // The lock descriptor is kept only once the folder is open too; on each failure above it is
  // closed and lockFd_ stays -1.
  lockFd_ = lock;
  opened.start = Start::Saving;
  // A write that a crash cut short left only its temporary file.
  ::unlink(fileBytes(folder_, kTempName).constData());

  const QByteArray file = fileBytes(folder_, kFileName);
  QByteArray bytes;
  SavedSongList saved;
  switch (readFile(file, bytes)) {
    // No file yet: open returns with nothing saved and nothing to restore.
    case Loaded::Missing: return opened;
    case Loaded::Read: opened.problem = decodeSongList(bytes, saved); break;
    case Loaded::Failed: opened.problem = ReadProblem::Unreadable; break;
  }
  // lastChange_ carries the old time forward to endCleanly. A list with no songs is read but not
  // offered for restoring.
  if (opened.problem == ReadProblem::None) {
    opened.saved = saved;
    lastChange_ = saved.lastChange;
    if (!saved.songs.empty()) restorable_ = std::move(saved);
    return opened;
  }
  // For example, songlist.dat becomes songlist.dat.broken, replacing an earlier file of that name.
  // The folder is then synced so the move reaches the disk.
  const QByteArray aside = file + ".broken";
  if (::rename(file.constData(), aside.constData()) == 0) {
    ::fsync(folderFd_);
    opened.setAsideAs = pathFromBytes(aside);
  } else {
    // It cannot even be moved: leave it, but never write over it.
    fail(QStringLiteral("\"%1\" cannot be set aside").arg(displayPath(pathFromBytes(file))), errno);
    ::close(folderFd_);
    ::close(lockFd_);
    folderFd_ = lockFd_ = -1;
    // Closing the lock descriptor also drops the lock for the rest of this run.
    opened.start = Start::CannotSave;
  }
  return opened;
}

// The steps run in order: write and fsync the temporary file, close it, rename it over the data
// file, then fsync the folder. A crash part way leaves the old data file in place, and open
// deletes a stray temporary.
bool SongListStore::write(const SavedSongList& list) {
  if (!saving()) return false;
  const QByteArray bytes = encodeSongList(list);
  const QByteArray temp = fileBytes(folder_, kTempName);
  const QByteArray file = fileBytes(folder_, kFileName);
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(QStringLiteral("\"%1\" cannot be written").arg(displayPath(pathFromBytes(temp))), errno);
  // On failure the half-written temporary file is removed, and the data file is left untouched.
  if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
    const int why = errno;
    ::close(fd);
    ::unlink(temp.constData());
    return fail(QStringLiteral("\"%1\" cannot be written").arg(displayPath(pathFromBytes(temp))), why);
  }
  // The result of close is checked as well as the writes.
  if (::close(fd) != 0 || ::rename(temp.constData(), file.constData()) != 0) {
    const int why = errno;
    ::unlink(temp.constData());
    return fail(QStringLiteral("\"%1\" cannot be replaced").arg(displayPath(pathFromBytes(file))), why);
  }
  // The rename itself is on the disk only once the folder is.
  if (::fsync(folderFd_) != 0)
    return fail(QStringLiteral("the folder \"%1\" cannot be flushed").arg(displayPath(folder_)), errno);
  // A successful write clears the last error.
  error_.clear();
  return true;
}

bool SongListStore::save(const std::vector<SavedSong>& songs) {
  if (!saving()) return false;
  // From the first save on, endCleanly rewrites the file on exit. Until then, a file from an
  // earlier run is left as it was.
  ownsFile_ = true;
  lastChange_ = QDateTime::currentDateTimeUtc();
  SavedSongList list;
  list.lastChange = lastChange_;
  list.songs = songs;
  return write(list);
}

// Claims the existing file without writing it, so that endCleanly marks it clean later.
void SongListStore::adopt() {
  if (saving()) ownsFile_ = true;
}

// Clears both the file and the list offered for restoring; a file that is already gone counts as
// success.
bool SongListStore::discard() {
  if (!saving()) return false;
  ownsFile_ = false;
  restorable_.reset();
  if (::unlink(fileBytes(folder_, kFileName).constData()) != 0 && errno != ENOENT)
    return fail(QStringLiteral("\"%1\" cannot be removed").arg(displayPath(filePath())), errno);
  ::fsync(folderFd_);
  return true;
}

bool SongListStore::endCleanly(const std::vector<SavedSong>& songs) {
  // Returns true without writing when this run is not saving, or when it never saved or adopted
  // the file.
  if (!saving() || !ownsFile_) return true;
  SavedSongList list;
  // Keeps the time of the last real change rather than the exit time, so restoreQuestion later
  // shows when the list last changed.
  list.lastChange = lastChange_.isValid() ? lastChange_ : QDateTime::currentDateTimeUtc();
  list.endedCleanly = true;
  list.songs = songs;
  return write(list);
}

// Keeps a cleared list in memory only, as restorable_, stamped with the current time. Nothing is
// written, and an empty list is ignored.
void SongListStore::rememberCleared(std::vector<SavedSong> songs) {
  if (!saving() || songs.empty()) return;
  SavedSongList list;
  list.lastChange = QDateTime::currentDateTimeUtc();
  list.songs = std::move(songs);
  restorable_ = std::move(list);
}

}  // namespace melvora::app
