// Records the operations sent to the player, in order, and answers the two
// readings from settable values.
#pragma once

#include "playback/playerhost.h"

#include <QStringList>

#include <functional>
#include <utility>

namespace melvora::test {

// Each operation only appends to calls and plays nothing; the two readings return position and
// length exactly as the test set them.
class FakePlayer final : public IMediaPlayer {
 public:
  QStringList calls;  // "setURL:<url>", "play", "pause", "stop", "balance:<n>", "close"
  double position = 0;
  std::optional<double> length;  // empty: no current media

  QString url;  // the media set last, "" after close

  // url is remembered so that currentURL reports it until close clears it.
  void setURL(const QString& u) override {
    calls << QStringLiteral("setURL:") + u;
    url = u;
  }
  void play() override { calls << QStringLiteral("play"); }
  void pause() override { calls << QStringLiteral("pause"); }
  void stop() override { calls << QStringLiteral("stop"); }
  void setBalance(int balance) override { calls << QStringLiteral("balance:") + QString::number(balance); }
  double currentPosition() override { return position; }
  std::optional<double> duration() override { return length; }
  void close() override {
    calls << QStringLiteral("close");
    url.clear();
  }
  QString currentURL() const override { return url; }
};

// The host hands out its one FakePlayer, and key, tempo, volume and track changes are appended to
// that player's calls list too, so a test reads a single ordered log of player and host
// operations.
class FakePlayerHost final : public IPlayerHost {
 public:
  FakePlayer fake;
  int shows = 0;
  QWidget* lastOwner = nullptr;
  std::function<void()> newPlayerHandler;

  IMediaPlayer& player() override { return fake; }
  // Only counts the calls and keeps the last owner; nothing is shown.
  void show(QWidget* owner) override {
    ++shows;
    lastOwner = owner;
  }
  // The handler is stored and never called here; a test invokes newPlayerHandler itself to imitate
  // a new player.
  void setNewPlayerHandler(std::function<void()> handler) override { newPlayerHandler = std::move(handler); }
  void showSongBanner(std::function<BannerSongs()> songs) override { bannerSongs = std::move(songs); }
  std::function<BannerSongs()> bannerSongs;

  NowPlaying now;
  NowPlaying nowPlaying() override { return now; }
  // Besides logging, now is updated so nowPlaying reports the new key; tempo and volume do the
  // same.
  void setKey(int semitones) override {
    fake.calls << QStringLiteral("key:") + QString::number(semitones);
    now.key = semitones;
  }
  void setTempo(int percent) override {
    fake.calls << QStringLiteral("tempo:") + QString::number(percent);
    now.tempo = percent;
  }
  void setVolume(int volume) override {
    fake.calls << QStringLiteral("volume:") + QString::number(volume);
    now.volume = volume;
  }
  // Only logged: now keeps no sound track.
  void setSoundTrack(int id) override { fake.calls << QStringLiteral("track:") + QString::number(id); }
  PlayerEvents& events() override { return playerEvents; }
  // restored is set only here, so a test can tell a restore from a series of separate setKey,
  // setTempo and setVolume calls, though both leave the same now.
  void restoreShow(const NowPlaying& show) override {
    restored = show;
    now = show;
  }
  std::optional<NowPlaying> restored;
  PlayerEvents playerEvents;
  // Starts true; a test sets it to false to imitate a song in progress.
  bool betweenSongs = true;
  bool isBetweenSongs() const override { return betweenSongs; }
  void setNextSong(std::function<std::optional<BannerSong>()> next) override { nextSong = std::move(next); }
  std::function<std::optional<BannerSong>()> nextSong;
  void setWalkInLine(const QString& line) override { walkInLine = line; }
  QString walkInLine;
};

}  // namespace melvora::test
