#include "breakmusic/breakmusicdirector.h"

#include "breakmusic/breakmusictracks.h"
#include "common/pathcodec.h"

#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace melvora {

BreakMusicDirector::BreakMusicDirector(IBreakMusicOutput& output, ListTracks listTracks, std::uint32_t seed,
                                       QObject* parent)
    : QObject(parent), output_(output), listTracks_(std::move(listTracks)), random_(seed) {
  placeWriter_.setMaxThreadCount(1);
  folderCheck_.setSingleShot(true);
  folderCheck_.setInterval(kFolderCheckMs);
  connect(&folderCheck_, &QTimer::timeout, this, [this] {
    if (missing_ && reading_ == 0) startReading(true);
  });
}

BreakMusicDirector::~BreakMusicDirector() {
  // A folder still being read is waited for; its answer is dropped with
  // this object.
  for (auto& [reading, reader] : readers_) reader.join();
  // Where the music stands at the end is kept for the next run.
  notePlace();
  placeWriter_.waitForDone();
  place_.save(placeFile_);
}

void BreakMusicDirector::keepPlaceIn(const QString& file, const BreakMusicPlace& place) {
  placeFile_ = file;
  place_ = place;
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
  notePlace();
  if (!tracks_.isEmpty()) {
    tracks_.clear();
    heard_ = false;
    output_.setTracks({});
  }
  if (settings_.folder.isEmpty()) {
    reading_ = 0;
    checking_ = false;
    setMissing(false);
    return;
  }
  startReading(false);
}

void BreakMusicDirector::startReading(bool check) {
  const quint64 reading = ++lastReading_;
  reading_ = reading;
  checking_ = check;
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
  if (std::exchange(checking_, false)) {
    if (tracks.isEmpty() && !folderIsThere) {
      setMissing(true);
      return;
    }
    QList<QByteArray> had = tracks_;
    std::sort(had.begin(), had.end());
    if (!missing_ && !tracks.isEmpty() && had == tracks) {
      // The folder is there with the same tracks: they are what fails.
      setNoneCouldPlay(true);
      return;
    }
    // The folder is back (or changed): the music goes on from it.
  }
  if (settings_.shuffle) std::shuffle(tracks.begin(), tracks.end(), random_);
  tracks_ = std::move(tracks);
  output_.setTracks(tracks_);
  restoring_ = -1;
  if (!tracks_.isEmpty()) {
    output_.setVolume(settings_.volume);
    const qsizetype at = place_.track.isEmpty() ? -1 : tracks_.indexOf(place_.track);
    if (at >= 0) {
      restoring_ = int(at);
      output_.startFrom(restoring_, place_.seconds);
    }
  }
  heard_ = false;
  noneCouldPlay_ = false;
  folderIsThere_ = folderIsThere;
  setMissing(!folderIsThere);
  Q_EMIT tracksRead(int(tracks_.size()));
  update();
}

void BreakMusicDirector::setMissing(bool missing) {
  if (missing) {
    folderIsThere_ = false;
    // Nothing is tried while the folder is gone.
    if (!tracks_.isEmpty()) {
      tracks_.clear();
      output_.setTracks({});
    }
    heard_ = false;
    folderCheck_.start();
  } else {
    folderCheck_.stop();
  }
  if (missing == missing_) return;
  missing_ = missing;
  Q_EMIT folderMissingChanged(missing_);
}

void BreakMusicDirector::setNoneCouldPlay(bool none) {
  if (none == noneCouldPlay_) return;
  noneCouldPlay_ = none;
  Q_EMIT playableChanged();
}

void BreakMusicDirector::trackStarted(int index) {
  setNoneCouldPlay(false);
  if (index < 0 || index >= tracks_.size()) return;
  // The track it was told to start from starts where it was told.
  if (index != std::exchange(restoring_, -1)) place_ = {tracks_.at(index), 0.0};
  savePlace();
}

void BreakMusicDirector::tracksFailed(int firstFailed) {
  // The track that did not come is where the music goes on.
  if (firstFailed >= 0 && firstFailed < tracks_.size()) {
    place_ = {tracks_.at(firstFailed), 0.0};
    restoring_ = -1;
    savePlace();
  }
  if (reading_ == 0 && !settings_.folder.isEmpty()) startReading(true);
}

QString BreakMusicDirector::hostMessage() const {
  if (!missing_) return {};
  return QStringLiteral("Break music: its folder %1 cannot be found; it plays again as soon as the folder is back.")
      .arg(displayPath(settings_.folder));
}

void BreakMusicDirector::notePlace() {
  const int index = output_.trackIndex();
  if (index < 0 || index >= tracks_.size()) return;
  const BreakMusicPlace now{tracks_.at(index), output_.position()};
  if (now.track == place_.track && index == restoring_ && now.seconds == 0.0) return;
  place_ = now;
}

void BreakMusicDirector::savePlace() {
  if (placeFile_.isEmpty()) return;
  placeWriter_.start([file = placeFile_, place = place_] { place.save(file); });
}

void BreakMusicDirector::update() {
  const bool wanted = betweenSongs_ && settings_.on && !tracks_.isEmpty();
  if (wanted == heard_) return;
  heard_ = wanted;
  if (wanted) {
    output_.fadeIn(settings_.fadeInSeconds);
  } else {
    // Where it stands as it fades is where the next run goes on.
    notePlace();
    savePlace();
    output_.fadeOut(settings_.fadeOutSeconds);
  }
}

}  // namespace melvora
