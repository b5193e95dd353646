#include "breakmusic/breakmusicdirector.h"

#include "breakmusic/breakmusictracks.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace melvora {

BreakMusicDirector::BreakMusicDirector(IBreakMusicOutput& output, ListTracks listTracks, std::uint32_t seed,
                                       QObject* parent)
    : QObject(parent), output_(output), listTracks_(std::move(listTracks)), random_(seed) {}

BreakMusicDirector::~BreakMusicDirector() {
  // A folder still being read is waited for; its answer is dropped with
  // this object.
  for (auto& [reading, reader] : readers_) reader.join();
}

void BreakMusicDirector::setSettings(const BreakMusicSettings& wanted) {
  const BreakMusicSettings settings = wanted.clamped();
  const bool reread = settings.folder != settings_.folder || settings.shuffle != settings_.shuffle;
  const bool volumeChanged = settings.volume != settings_.volume;
  settings_ = settings;
  if (volumeChanged && !tracks_.isEmpty()) output_.setVolume(settings_.volume);
  if (reread) {
    readFolder();
    return;
  }
  update();
}

void BreakMusicDirector::readFolderAgain() { readFolder(); }

void BreakMusicDirector::setBetweenSongs(bool between) {
  if (between == betweenSongs_) return;
  betweenSongs_ = between;
  update();
}

void BreakMusicDirector::readFolder() {
  // What played is of the old folder: silence it before the new one comes.
  if (!tracks_.isEmpty()) {
    tracks_.clear();
    heard_ = false;
    output_.setTracks({});
  }
  if (settings_.folder.isEmpty()) {
    reading_ = 0;
    return;
  }
  const quint64 reading = ++lastReading_;
  reading_ = reading;
  const QString folder = settings_.folder;
  readers_.emplace_back(reading, std::thread([this, reading, folder, list = listTracks_] {
    QList<QByteArray> tracks = list ? list(folder) : QList<QByteArray>();
    // Why there are none, looked at here, off the GUI thread.
    const bool there = !tracks.isEmpty() || breakFolderIsThere(folder);
    QMetaObject::invokeMethod(
        this,
        [this, reading, there, tracks = std::move(tracks)]() mutable { takeTracks(reading, std::move(tracks), there); },
        Qt::QueuedConnection);
  }));
}

void BreakMusicDirector::takeTracks(quint64 reading, QList<QByteArray> tracks, bool folderIsThere) {
  // Its reader has handed over its last work and ends now.
  const auto done = std::find_if(readers_.begin(), readers_.end(), [&](const auto& r) { return r.first == reading; });
  if (done != readers_.end()) {
    done->second.join();
    readers_.erase(done);
  }
  if (reading != reading_) return;
  reading_ = 0;
  if (settings_.shuffle) std::shuffle(tracks.begin(), tracks.end(), random_);
  tracks_ = std::move(tracks);
  output_.setTracks(tracks_);
  if (!tracks_.isEmpty()) output_.setVolume(settings_.volume);
  heard_ = false;
  noneCouldPlay_ = false;
  folderIsThere_ = folderIsThere;
  Q_EMIT tracksRead(int(tracks_.size()));
  update();
}

void BreakMusicDirector::setNoneCouldPlay(bool none) {
  if (none == noneCouldPlay_) return;
  noneCouldPlay_ = none;
  Q_EMIT playableChanged();
}

void BreakMusicDirector::update() {
  const bool wanted = betweenSongs_ && settings_.on && !tracks_.isEmpty();
  if (wanted == heard_) return;
  heard_ = wanted;
  if (wanted)
    output_.fadeIn(settings_.fadeInSeconds);
  else
    output_.fadeOut(settings_.fadeOutSeconds);
}

}  // namespace melvora
