/*
 * Records each song played from the list into the history store. started() or resumed() opens a
 * record and remembers its url and key; the player's songEnded and nowPlayingChanged signals then
 * close that record or add key changes to it. When a song ends before it ever started, the end is
 * held in unloadedEnd_ rather than written. A later failed() for that url marks the record failed,
 * while a start or resume of another song writes the held end as a play of nothing.
 */
#include "app/playrecorder.h"

#include "common/pathcodec.h"

#include <cmath>

namespace melvora::app {

PlayRecorder::PlayRecorder(IPlayerHost& host, history::HistoryStore& store, QObject* parent)
    : QObject(parent), host_(host), store_(store) {
  connect(&host_.events(), &PlayerEvents::songEnded, this, &PlayRecorder::ended);
  connect(&host_.events(), &PlayerEvents::nowPlayingChanged, this, &PlayRecorder::follow);
}

void PlayRecorder::started(const queue::QueuedSong& song, int key) {
  // The one before was replaced while it loaded: it ended, having played
  // nothing.
  if (unloadedEnd_) finish(*unloadedEnd_);
  currentStart_ = {song.table, song.title, song.path, QDateTime::currentDateTimeUtc(), key};
  current_ = store_.recordStart(currentStart_);
  currentUrl_ = pathFromBytes(song.path);
  key_ = key;
}

std::optional<history::HistoryStore::PlayStart> PlayRecorder::recording() const {
  if (!current_) return std::nullopt;
  return currentStart_;
}

void PlayRecorder::resumed(const history::HistoryStore::PlayStart& start) {
  if (unloadedEnd_) finish(*unloadedEnd_);
  currentStart_ = start;
  current_ = store_.recordResumed(start);
  currentUrl_ = pathFromBytes(start.path);
  key_ = start.key;
}

void PlayRecorder::failed(const QString& url) {
  if (!current_ || url != currentUrl_) return;
  store_.recordFailed(*current_);
  current_.reset();
  currentUrl_.clear();
  unloadedEnd_.reset();
}

void PlayRecorder::follow() {
  // Key changes are ignored while an unloaded end is held, since that song never played.
  if (!current_ || unloadedEnd_) return;
  const NowPlaying now = host_.nowPlaying();
  // Only a change of key for the song being recorded is kept; another url or the same key writes
  // nothing.
  if (now.url != currentUrl_ || now.key == key_) return;
  key_ = now.key;
  store_.recordKey(*current_, key_);
}

void PlayRecorder::ended(const SongEnd& end) {
  if (!current_ || end.url != currentUrl_) return;
  // A song that never started is not closed yet, so that failed() can still mark it failed.
  if (!end.started) {
    unloadedEnd_ = end;
    return;
  }
  finish(end);
}

void PlayRecorder::finish(const SongEnd& end) {
  unloadedEnd_.reset();
  if (!current_) return;
  // A negative played time counts as zero, and the time is rounded to milliseconds: 2.5006 s
  // becomes 2501.
  store_.recordEnd(*current_, std::llround(std::max(0.0, end.playedSeconds) * 1000.0), end.key);
  current_.reset();
  currentUrl_.clear();
}

}  // namespace melvora::app
