// The one player window of the program, made on demand. player() and show()
// set the window up hidden when it does not exist or its close box released
// it; show() brings it up. On destruction playback stops and everything is
// released, so the host must go before the QApplication.
#pragma once

#include "playback/playerhost.h"
#include "media/mpvplayer.h"
#include "player/playersettings.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace melvora {

class DisplayK;
class INotifier;

// The operator's message for a song that did not start: the file's name
// and why, and the folder it was looked for in.
QString songFailureMessage(const QString& url, const QString& reason);

// How long after a song has loaded the memory freed by the one before goes
// back to the system: its start is over by then.
constexpr int kMemoryReturnDelayMs = 2000;

class PlayerHost final : public QObject, public IPlayerHost {
  Q_OBJECT

 public:
  PlayerHost();
  explicit PlayerHost(const MpvPlayer::Options& options);
  // `settingsFile`: where the window's choices (full-screen screen, song
  // banner) last from one run to the next; empty keeps them in memory.
  PlayerHost(const MpvPlayer::Options& options, const QString& settingsFile);
  ~PlayerHost() override;

  IMediaPlayer& player() override;
  void show(QWidget* owner) override;
  void setNewPlayerHandler(std::function<void()> handler) override { newPlayer_ = std::move(handler); }
  void showSongBanner(std::function<BannerSongs()> songs) override;
  NowPlaying nowPlaying() override;
  void setKey(int semitones) override;
  void setTempo(int percent) override;
  void setVolume(int volume) override;
  void setSoundTrack(int id) override;
  PlayerEvents& events() override { return events_; }
  void restoreShow(const NowPlaying& show) override;
  bool isBetweenSongs() const override { return betweenSongs_; }
  void setNextSong(std::function<std::optional<BannerSong>()> next) override;
  void setWalkInLine(const QString& line) override;

  // Songs that fail to start are reported through `notifier` (kept by the
  // caller; null: not reported), never on the singers' screen.
  void setNotifier(INotifier* notifier) { notifier_ = notifier; }

  // Even loudness: the gain in dB each song opened plays with (0 for one
  // not measured), for this window and every one set up after it.
  void setSongGain(std::function<double(const QString& url)> gainFor);

  // The current window, or null when none has been set up yet.
  DisplayK* window() const { return window_.get(); }
  // The component's player with its extra operations.
  MpvPlayer& mpvPlayer();

 private:
  DisplayK& ensureWindow();
  // The player of a window that is set up and not released; null otherwise.
  MpvPlayer* livePlayer() const;
  void follow(MpvPlayer& player);
  void setBetweenSongs(bool between);

  MpvPlayer::Options options_;
  PlayerSettings settings_;
  std::unique_ptr<DisplayK> window_;
  bool released_ = false;
  std::function<void()> newPlayer_;
  PlayerEvents events_;
  // The song loaded, as the history hears of it when it goes.
  QString loadedUrl_;
  double furthest_ = 0.0;
  bool loaded_ = false;
  long long shownSecond_ = -1;
  INotifier* notifier_ = nullptr;
  std::function<double(const QString&)> gainFor_;
  bool betweenSongs_ = true;
  std::function<std::optional<BannerSong>()> nextSong_;
  QString walkInLine_;
  // Returns freed memory to the system a while after a song has started.
  QTimer memoryReturn_;
};

}  // namespace melvora
