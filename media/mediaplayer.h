// The operations the main window performs on the player window's media
// component, and nothing more. One real implementation over libmpv, one
// recording fake for tests.
//
// Behaviour callers rely on:
//  - setURL opens the media and starts it (autoStart); "" closes it;
//  - stop rewinds to the start and keeps the media current, so its duration
//    stays readable; play after stop starts from the beginning;
//  - pause is not a toggle; play resumes;
//  - balance -100 / 0 / 100: only the left / both / only the right recorded
//    channel is heard, on both speakers;
//  - duration() is empty when there is no current media, also while a file
//    is still loading;
//  - close stops and releases the media so that no file is held open: the
//    player has no media when close returns, and the file is let go of
//    very soon after;
//  - currentURL is the media last set and not closed since ("" when none),
//    answered without asking the media engine;
//  - an unplayable file plays nothing and shows nothing;
//  - no operation waits for the media: a stuck medium never holds up the
//    caller.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace melvora {

class IMediaPlayer {
 public:
  virtual ~IMediaPlayer() = default;

  virtual void setURL(const QString& url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setBalance(int balance) = 0;
  // Play position in seconds, with fraction; 0 without media.
  virtual double currentPosition() = 0;
  // Length of the current media in seconds; empty when there is none.
  virtual std::optional<double> duration() = 0;
  virtual void close() = 0;
  virtual QString currentURL() const = 0;
};

}  // namespace melvora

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
};

}  // namespace melvora
