// The player host the windows use while the media engine loads behind them
// (media/mpvlibrary.h). Until ready() it keeps what it is asked - the file
// set and play, pause or stop, the balance, show, the banner, the key,
// volume and sound track, a show brought back after a crash - and answers as a player holding that file with
// nothing played yet; ready() hands all of it to the real host, and from
// then on every call goes straight there. A double-click before the engine
// is there plays as soon as it is.
//
// GUI thread. `owner` given to show() before ready() must live until then
// (it is the main window, or none).
#pragma once

#include "playback/playerhost.h"

#include <functional>
#include <memory>
#include <optional>

namespace melvora::app {

class DeferredPlayerHost final : public IPlayerHost {
 public:
  explicit DeferredPlayerHost(IPlayerHost& real);
  ~DeferredPlayerHost() override;

  // The engine is there (or will never be: the real host then reports the
  // songs that do not start).
  void ready();
  bool isReady() const { return ready_; }

  IMediaPlayer& player() override;
  void show(QWidget* owner) override;
  void setNewPlayerHandler(std::function<void()> handler) override;
  void showSongBanner(std::function<BannerSongs()> songs) override;
  NowPlaying nowPlaying() override;
  void setKey(int semitones) override;
  void setVolume(int volume) override;
  void setSoundTrack(int id) override;
  void restoreShow(const NowPlaying& show) override;
  void setTempo(int percent) override;
  // These never need the engine: straight to the real host.
  bool isBetweenSongs() const override;
  void setNextSong(std::function<std::optional<BannerSong>()> next) override;
  void setWalkInLine(const QString& line) override;
  PlayerEvents& events() override;

 private:
  class Waiting;

  IPlayerHost& real_;
  bool ready_ = false;
  std::unique_ptr<Waiting> waiting_;
};

}  // namespace melvora::app
