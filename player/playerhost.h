// The one player window of the program, made on demand. player() and show()
// set the window up hidden when it does not exist or its close box released
// it; show() brings it up. On destruction playback stops and everything is
// released, so the host must go before the QApplication.
#pragma once

#include "media/mediaplayer.h"
#include "media/mpvplayer.h"

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace melvora {

class DisplayK;

class PlayerHost final : public QObject, public IPlayerHost {
  Q_OBJECT

 public:
  PlayerHost();
  explicit PlayerHost(const MpvPlayer::Options& options);
  ~PlayerHost() override;

  IMediaPlayer& player() override;
  void show(QWidget* owner) override;
  void setNewPlayerHandler(std::function<void()> handler) override { newPlayer_ = std::move(handler); }

  // The current window, or null when none has been set up yet.
  DisplayK* window() const { return window_.get(); }
  // The component's player with its extra operations.
  MpvPlayer& mpvPlayer();

 private:
  DisplayK& ensureWindow();

  MpvPlayer::Options options_;
  std::unique_ptr<DisplayK> window_;
  bool released_ = false;
  std::function<void()> newPlayer_;
};

}  // namespace melvora
