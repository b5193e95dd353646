// The single player window as the windows see it, and what its song
// banner says. No engine and no widgets here: the main window, the rename
// engine and the tests reach the player through these alone.
#pragma once

#include "playback/mediaplayer.h"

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
