#include "player/playerhost.h"

#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/songbanner.h"
#include "platform/freememory.h"
#include "platform/notifier.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace melvora {

QString songFailureMessage(const QString& url, const QString& reason) {
  const QFileInfo file(url);
  return QObject::tr("%1 did not play: %2.\nFolder: %3")
      .arg(file.fileName(), reason, QDir::toNativeSeparators(file.path()));
}

PlayerHost::PlayerHost() : PlayerHost(MpvPlayer::Options()) {}

PlayerHost::PlayerHost(const MpvPlayer::Options& options) : PlayerHost(options, QString()) {}

PlayerHost::PlayerHost(const MpvPlayer::Options& options, const QString& settingsFile)
    : options_(options), settings_(settingsFile) {
  memoryReturn_.setSingleShot(true);
  memoryReturn_.setInterval(kMemoryReturnDelayMs);
  connect(&memoryReturn_, &QTimer::timeout, this, [] { returnFreeMemoryInBackground(); });
}

PlayerHost::~PlayerHost() {
  if (window_) window_->releaseComponent();
  window_.reset();
}

DisplayK& PlayerHost::ensureWindow() {
  if (window_ && !released_) return *window_;
  // The closed window is hidden and empty; a fresh one starts from the
  // design settings.
  window_.reset();
  released_ = false;
  window_ = std::make_unique<DisplayK>(options_, &settings_);
  connect(window_.get(), &DisplayK::closedByUser, this, [this] {
    released_ = true;
    Q_EMIT events_.nowPlayingChanged();
    setBetweenSongs(true);
  });
  follow(window_->WindowsMediaPlayer1->player());
  connect(window_.get(), &DisplayK::viewChanged, this, [this] { Q_EMIT events_.nowPlayingChanged(); });
  window_->WindowsMediaPlayer1->player().setLevelling(gainFor_);
  window_->WindowsMediaPlayer1->setNextSong(nextSong_);
  window_->WindowsMediaPlayer1->setWalkInLine(walkInLine_);
  window_->WindowsMediaPlayer1->setBetweenSongs(betweenSongs_);
  connect(&window_->WindowsMediaPlayer1->player(), &MpvPlayer::loadFailed, this,
          [this](const QString& url, const QString& reason) {
            if (notifier_) notifier_->notify(tr("A song did not play"), songFailureMessage(url, reason));
            Q_EMIT events_.songFailed(url, reason);
          });
  if (newPlayer_) newPlayer_();
  return *window_;
}

MpvPlayer* PlayerHost::livePlayer() const {
  if (!window_ || released_ || !window_->WindowsMediaPlayer1) return nullptr;
  return &window_->WindowsMediaPlayer1->player();
}

void PlayerHost::follow(MpvPlayer& player) {
  const auto changed = [this] { Q_EMIT events_.nowPlayingChanged(); };
  connect(&player, &MpvPlayer::loadStarted, this, [this, &player] {
    loadedUrl_ = player.url();
    furthest_ = 0.0;
    loaded_ = false;
    Q_EMIT events_.nowPlayingChanged();
    setBetweenSongs(false);
  });
  connect(&player, &MpvPlayer::mediaEnded, this, [this, &player] {
    if (!loadedUrl_.isEmpty()) {
      const SongEnd end{loadedUrl_, furthest_, player.endedKey(), loaded_};
      loadedUrl_.clear();
      Q_EMIT events_.songEnded(end);
    }
    Q_EMIT events_.nowPlayingChanged();
    // A song replaced by the next one is no gap between songs.
    if (!player.isLoading()) setBetweenSongs(true);
  });
  connect(&player, &MpvPlayer::endReached, this, [this] { setBetweenSongs(true); });
  connect(&player, &MpvPlayer::stopped, this, [this] { setBetweenSongs(true); });
  // Play after Stop or after the end starts the song again.
  connect(&player, &MpvPlayer::playing, this, [this] { setBetweenSongs(false); });
  connect(&player, &MpvPlayer::positionChanged, this, [this](double seconds) {
    furthest_ = std::max(furthest_, seconds);
    // The console shows whole seconds: tell it when one passes.
    const long long second = static_cast<long long>(seconds);
    if (second == shownSecond_) return;
    shownSecond_ = second;
    Q_EMIT events_.nowPlayingChanged();
  });
  // The song before is gone once the next is loaded: what its decoders held
  // goes back to the system, so memory stays flat over a night of songs. Not
  // while a song starts: the engine's threads would wait on the heaps being
  // trimmed, and the opening of the next song reads into buffers it would
  // have to fault in again.
  connect(&player, &MpvPlayer::loadStarted, this, [this] { memoryReturn_.stop(); });
  connect(&player, &MpvPlayer::mediaLoaded, this, [this] {
    loaded_ = true;
    memoryReturn_.start();
  });
  for (auto signal : {&MpvPlayer::mediaLoaded, &MpvPlayer::audioTracksChanged})
    connect(&player, signal, this, changed);
  connect(&player, &MpvPlayer::durationChanged, this, changed);
  connect(&player, &MpvPlayer::pausedChanged, this, changed);
  connect(&player, &MpvPlayer::keyChanged, this, changed);
  connect(&player, &MpvPlayer::tempoChanged, this, changed);
  connect(&player, &MpvPlayer::volumeChanged, this, changed);
}

void PlayerHost::setNextSong(std::function<std::optional<BannerSong>()> next) {
  nextSong_ = std::move(next);
  if (livePlayer()) window_->WindowsMediaPlayer1->setNextSong(nextSong_);
}

void PlayerHost::setWalkInLine(const QString& line) {
  walkInLine_ = line;
  if (livePlayer()) window_->WindowsMediaPlayer1->setWalkInLine(line);
}

void PlayerHost::setBetweenSongs(bool between) {
  if (between == betweenSongs_) return;
  betweenSongs_ = between;
  if (livePlayer()) window_->WindowsMediaPlayer1->setBetweenSongs(between);
  Q_EMIT events_.betweenSongsChanged(between);
}

NowPlaying PlayerHost::nowPlaying() {
  NowPlaying now;
  MpvPlayer* player = livePlayer();
  if (!player) return now;
  now.shown = window_->isVisible();
  now.fullScreen = window_->isFullScreenShown();
  now.key = player->key();
  now.tempo = player->tempo();
  now.volume = player->volume();
  // A file that would not open keeps its name in the player, but no song
  // is playing: the console and the show kept against a crash name none.
  if (!player->hasMedia() && !player->isLoading()) return now;
  now.url = player->url();
  now.position = player->currentPosition();
  now.length = player->duration();
  now.paused = player->isPaused();
  for (const MpvPlayer::AudioTrack& track : player->audioTracks())
    now.tracks.append(SoundTrack{track.id, track.title, track.language, track.selected});
  return now;
}

void PlayerHost::restoreShow(const NowPlaying& show) {
  DisplayK& window = ensureWindow();
  if (show.shown) window.showFor(nullptr);
  if (show.fullScreen) window.setFullScreen(true);
  if (show.url.isEmpty()) return;
  MpvPlayer& player = mpvPlayer();
  player.openPaused(show.url, show.position);
  if (show.key != 0) player.setKey(show.key);
}

void PlayerHost::setKey(int semitones) {
  if (MpvPlayer* player = livePlayer()) player->setKey(semitones);
}

void PlayerHost::setTempo(int percent) {
  if (MpvPlayer* player = livePlayer()) player->setTempo(percent);
}

void PlayerHost::setVolume(int volume) {
  if (MpvPlayer* player = livePlayer()) player->setVolume(volume);
}

void PlayerHost::setSoundTrack(int id) {
  if (MpvPlayer* player = livePlayer()) player->setAudioTrack(id);
}

void PlayerHost::setSongGain(std::function<double(const QString& url)> gainFor) {
  gainFor_ = std::move(gainFor);
  if (MpvPlayer* player = livePlayer()) player->setLevelling(gainFor_);
}

IMediaPlayer& PlayerHost::player() { return mpvPlayer(); }

MpvPlayer& PlayerHost::mpvPlayer() { return ensureWindow().WindowsMediaPlayer1->player(); }

void PlayerHost::show(QWidget* owner) { ensureWindow().showFor(owner); }

void PlayerHost::showSongBanner(std::function<BannerSongs()> songs) {
  ensureWindow().WindowsMediaPlayer1->songBanner().setSongs(std::move(songs));
}

}  // namespace melvora
