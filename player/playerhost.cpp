#include "player/playerhost.h"

#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/songbanner.h"

namespace melvora {

PlayerHost::PlayerHost() = default;

PlayerHost::PlayerHost(const MpvPlayer::Options& options) : options_(options) {}

PlayerHost::PlayerHost(const MpvPlayer::Options& options, const QString& settingsFile)
    : options_(options), settings_(settingsFile) {}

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
  connect(window_.get(), &DisplayK::closedByUser, this, [this] { released_ = true; });
  if (newPlayer_) newPlayer_();
  return *window_;
}

IMediaPlayer& PlayerHost::player() { return mpvPlayer(); }

MpvPlayer& PlayerHost::mpvPlayer() { return ensureWindow().WindowsMediaPlayer1->player(); }

void PlayerHost::show(QWidget* owner) { ensureWindow().showFor(owner); }

void PlayerHost::showSongBanner(std::function<BannerSongs()> songs) {
  ensureWindow().WindowsMediaPlayer1->songBanner().setSongs(std::move(songs));
}

}  // namespace melvora
