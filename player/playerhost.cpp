#include "player/playerhost.h"

#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/songbanner.h"
#include "platform/notifier.h"

#include <QDir>
#include <QFileInfo>

namespace melvora {

QString songFailureMessage(const QString& url, const QString& reason) {
  const QFileInfo file(url);
  return QObject::tr("%1 did not play: %2.\nFolder: %3")
      .arg(file.fileName(), reason, QDir::toNativeSeparators(file.path()));
}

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
  connect(&window_->WindowsMediaPlayer1->player(), &MpvPlayer::loadFailed, this,
          [this](const QString& url, const QString& reason) {
            if (notifier_) notifier_->notify(tr("A song did not play"), songFailureMessage(url, reason));
          });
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
