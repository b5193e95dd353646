// The single player window as the windows see it, and what its song
// banner says. No engine and no widgets here: the main window, the rename
// engine and the tests reach the player through these alone.
#pragma once

#include "playback/mediaplayer.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace melvora {

// Who sings now and who is next, for the banner on the singers' screen.
struct BannerSong {
  QString table;
  QString title;
};
struct BannerSongs {
  BannerSong now;
  std::optional<BannerSong> next;
};

// One of the sound tracks of the song now playing (with and without the
// guide vocal, say).
struct SoundTrack {
  int id = 0;
  QString title;
  QString language;
  bool selected = false;
};

// The song now playing, as the host's console shows it.
struct NowPlaying {
  QString url;  // "" when nothing is loaded
  double position = 0.0;
  std::optional<double> length;
  bool paused = false;
  int key = 0;  // semitones from the song's own
  int tempo = 100;  // percent of the song's own
  int volume = 50;
  QList<SoundTrack> tracks;
  // The player window: on view, and full screen (on the TV).
  bool shown = false;
  bool fullScreen = false;
};

// A song that stopped being the one loaded: it ended, failed to start, was
// closed or replaced by another.
struct SongEnd {
  QString url;
  double playedSeconds = 0.0;  // the furthest it got
  int key = 0;                 // the key it was in at the end
  // It had loaded: false for one that failed to start (songFailed follows)
  // or was replaced or closed while it loaded.
  bool started = true;
};

// What the player tells whoever follows it (the host's console, the
// history). Lives as long as its host; signals on the GUI thread.
class PlayerEvents final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 Q_SIGNALS:
  // Something nowPlaying() answers changed; the position at most every
  // second.
  void nowPlayingChanged();
  void songEnded(const melvora::SongEnd& end);
  // A song did not start (unreadable, not a song, gone): a readable reason.
  void songFailed(const QString& url, const QString& reason);
  // Between songs (true): none has started yet, or the last one ended, was
  // stopped, failed or its window was closed. A song starting by any path
  // (false) ends it; a pause within a song does not start it.
  void betweenSongsChanged(bool between);
};

// The single player window. Every operation on the player goes through
// player(), which sets the window up hidden when it does not exist (or was
// closed); show() brings it up, owned by `owner` or without an owner.
class IPlayerHost {
 public:
  virtual ~IPlayerHost() = default;
  virtual IMediaPlayer& player() = 0;
  virtual void show(QWidget* owner) = 0;
  // `handler` runs each time a new player is set up, at its design
  // settings: the first one, and each one after the close box released the
  // last. An empty handler removes it.
  virtual void setNewPlayerHandler(std::function<void()> handler) = 0;
  // The banner for the song just opened: `songs` is asked each time the
  // banner is drawn, so a song queued meanwhile can be next. The next file
  // opened, from anywhere, drops it.
  virtual void showSongBanner(std::function<BannerSongs()> songs) = 0;

  // The host's console: the song now playing (nothing while there is no
  // player window), and its key, volume and sound track changed as the
  // player's own bar and menu change them. None of these sets a window up.
  virtual NowPlaying nowPlaying() = 0;
  virtual void setKey(int semitones) = 0;
  virtual void setTempo(int percent) = 0;
  virtual void setVolume(int volume) = 0;
  virtual void setSoundTrack(int id) = 0;
  virtual PlayerEvents& events() = 0;
  // Brings a show back as nowPlaying() told it before a crash: the window
  // shown (and full screen) if it was, the song loaded, paused where it
  // stood, in its key; play() goes on from there.
  virtual void restoreShow(const NowPlaying& show) = 0;
  // As betweenSongsChanged last told (true before any song).
  virtual bool isBetweenSongs() const = 0;
  // The singers' screen between songs (full screen): who is next when no
  // song banner is current, asked as it is drawn, and one more short line
  // under it ("" for none).
  virtual void setNextSong(std::function<std::optional<BannerSong>()> next) = 0;
  virtual void setWalkInLine(const QString& line) = 0;
};

}  // namespace melvora
