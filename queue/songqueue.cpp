#include "queue/songqueue.h"

#include "common/pathcodec.h"
#include "common/textrules.h"

namespace melvora::queue {

SongQueue::SongQueue(QObject* parent) : QObject(parent) {}

std::optional<int> SongQueue::indexOf(quint64 id) const {
  for (int i = 0; i < count(); ++i)
    if (songs_[std::size_t(i)].id == id) return i;
  return std::nullopt;
}

AddResult SongQueue::add(const SongRequest& request) {
  const QString table = rtrimSpaces(request.answer);
  if (table.isEmpty()) return AddResult::NoAnswer;
  if (isFull()) return AddResult::ListFull;
  QueuedSong song;
  song.id = nextId_++;
  song.table = table;
  song.title = rtrimSpaces(request.title);
  // A Linux name may end in spaces: the path stays whole so the song plays.
  song.path = request.path;
  song.queuedAt = QDateTime::currentDateTimeUtc();
  Q_EMIT aboutToAppend(count(), count());
  songs_.push_back(std::move(song));
  Q_EMIT appended();
  return AddResult::Added;
}

bool SongQueue::markPlayed(int index) {
  if (index < 0 || index >= count()) return false;
  QueuedSong& song = songs_[std::size_t(index)];
  if (!song.played || song.failed || !song.problem.isEmpty()) {
    song.played = true;
    song.failed = false;
    song.problem.clear();
    Q_EMIT changed(index);
  }
  return true;
}

bool SongQueue::markFailed(int index, const QString& reason) {
  if (index < 0 || index >= count()) return false;
  QueuedSong& song = songs_[std::size_t(index)];
  song.played = false;
  song.failed = true;
  song.problem = reason;
  Q_EMIT changed(index);
  return true;
}

bool SongQueue::setProblem(int index, const QString& problem) {
  if (index < 0 || index >= count()) return false;
  QueuedSong& song = songs_[std::size_t(index)];
  if (song.failed || song.problem == problem) return true;
  song.problem = problem;
  Q_EMIT changed(index);
  return true;
}

bool SongQueue::setPath(int index, const QByteArray& path) {
  if (index < 0 || index >= count()) return false;
  QueuedSong& song = songs_[std::size_t(index)];
  if (song.path == path) return true;
  song.path = path;
  // Its title is its file's name as shown, as when it was queued.
  const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
  song.title = rtrimSpaces(displayPath(pathFromBytes(name)));
  // The file is another now: what was known of the old one goes.
  song.failed = false;
  song.problem.clear();
  Q_EMIT changed(index);
  return true;
}

std::optional<int> SongQueue::nextUnplayedAfter(int index) const {
  for (int next = std::max(index, -1) + 1; next < count(); ++next)
    if (!songs_[std::size_t(next)].played) return next;
  return std::nullopt;
}

bool SongQueue::remove(int index) {
  if (index < 0 || index >= count()) return false;
  Q_EMIT aboutToRemove(index);
  songs_.erase(songs_.begin() + index);
  Q_EMIT removed(index);
  return true;
}

bool SongQueue::move(int from, int to) {
  if (from < 0 || from >= count() || to < 0 || to >= count() || from == to) return false;
  Q_EMIT aboutToMove(from, to);
  QueuedSong song = std::move(songs_[std::size_t(from)]);
  songs_.erase(songs_.begin() + from);
  songs_.insert(songs_.begin() + to, std::move(song));
  Q_EMIT moved(from, to);
  return true;
}

bool SongQueue::setKey(int index, std::optional<int> key) {
  if (index < 0 || index >= count()) return false;
  QueuedSong& song = songs_[std::size_t(index)];
  if (song.key != key) {
    song.key = key;
    Q_EMIT changed(index);
  }
  return true;
}

void SongQueue::clear() { replaceAll({}); }

void SongQueue::replaceAll(std::vector<QueuedSong> songs) {
  if (songs.size() > std::size_t(kMaxSongs)) songs.resize(std::size_t(kMaxSongs));
  for (QueuedSong& song : songs) song.id = nextId_++;
  Q_EMIT aboutToReset();
  songs_ = std::move(songs);
  Q_EMIT reset();
}

}  // namespace melvora::queue
