/*
 * Keeps the night's song list in one vector and changes it only through the methods below. add and
 * addAll pass each request through songFor, which applies the answer and size rules, gives the
 * song a fresh id and turns its table into the night's spelling through spelling() and the
 * spellings_ map. A change that adds, removes, moves or replaces rows sends an "about to" signal
 * before the vector changes and a plain one after it. An edit in place sends only changed(index).
 */
#include "queue/songqueue.h"

#include "common/pathcodec.h"
#include "common/textrules.h"

namespace melvora::queue {

SongQueue::SongQueue(QObject* parent) : QObject(parent) {}

QString SongQueue::spelling(const QString& table) {
  const QString key = tableKey(table);
  // A table with an empty key is returned as typed and is never remembered.
  if (key.isEmpty()) return table;
  const auto known = spellings_.constFind(key);
  if (known != spellings_.constEnd()) return *known;
  // The first spelling of a key wins: after "Booth A", a later "booth a " comes back as "Booth A".
  spellings_.insert(key, table);
  return table;
}

std::optional<int> SongQueue::indexOf(quint64 id) const {
  // A linear search; empty when no song has that id, for example because it was removed or
  // replaced.
  for (int i = 0; i < count(); ++i)
    if (songs_[std::size_t(i)].id == id) return i;
  return std::nullopt;
}

std::optional<QueuedSong> SongQueue::songFor(const SongRequest& request, int coming, AddResult& result) {
  const QString table = rtrimSpaces(request.answer);
  // The answer is checked before the limit. With 32760 songs and 7 coming, 32760 + 7 reaches
  // kMaxSongs, so the result is ListFull.
  result = table.isEmpty()                   ? AddResult::NoAnswer
           : count() + coming >= kMaxSongs ? AddResult::ListFull
                                           : AddResult::Added;
  if (result != AddResult::Added) return std::nullopt;
  QueuedSong song;
  // An id is used up only by a song that is added, so refused requests take none.
  song.id = nextId_++;
  song.table = spelling(table);
  song.title = rtrimSpaces(request.title);
  // A Linux name may end in spaces: the path stays whole so the song plays.
  song.path = request.path;
  song.queuedAt = QDateTime::currentDateTimeUtc();
  return song;
}

AddResult SongQueue::add(const SongRequest& request) {
  AddResult result = AddResult::Added;
  std::optional<QueuedSong> song = songFor(request, 0, result);
  if (!song) return result;
  // The new row's first and last index are both the current count.
  Q_EMIT aboutToAppend(count(), count());
  songs_.push_back(std::move(*song));
  Q_EMIT appended();
  return result;
}

std::vector<AddResult> SongQueue::addAll(const std::vector<SongRequest>& requests) {
  std::vector<AddResult> results;
  results.reserve(requests.size());
  std::vector<QueuedSong> added;
  for (const SongRequest& request : requests) {
    AddResult result = AddResult::Added;
    // The songs to come count against the list's limit.
    std::optional<QueuedSong> song = songFor(request, int(added.size()), result);
    if (song) added.push_back(std::move(*song));
    results.push_back(result);
  }
  // When nothing was added, no signal is sent.
  if (added.empty()) return results;
  // With 3 songs and 2 added, the rows are 3 to 4.
  Q_EMIT aboutToAppend(count(), count() + int(added.size()) - 1);
  songs_.insert(songs_.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  Q_EMIT appended();
  return results;
}

bool SongQueue::markPlayed(int index) {
  if (index < 0 || index >= count()) return false;
  QueuedSong& song = songs_[std::size_t(index)];
  // Sends a signal only when something actually changes; playing clears an earlier failure and its
  // problem.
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
  // A failed entry keeps its failure reason, and an unchanged problem sends no signal.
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
  // Any negative index starts the search at entry 0.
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

// Going through replaceAll also empties the spellings and sends the reset pair.
void SongQueue::clear() { replaceAll({}); }

void SongQueue::replaceAll(std::vector<QueuedSong> songs) {
  // Songs beyond kMaxSongs are dropped from the end of the list.
  if (songs.size() > std::size_t(kMaxSongs)) songs.resize(std::size_t(kMaxSongs));
  // The spellings are emptied before renumbering, so each table takes the spelling of its first
  // song in the new list.
  spellings_.clear();
  for (QueuedSong& song : songs) {
    song.id = nextId_++;
    song.table = spelling(song.table);
  }
  Q_EMIT aboutToReset();
  songs_ = std::move(songs);
  Q_EMIT reset();
}

}  // namespace melvora::queue
