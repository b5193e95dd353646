// The player window: a fixed tool window that shows the song video in its
// one media player component, WindowsMediaPlayer1. It has no logic of its
// own; the main window drives the component through PlayerHost.
#pragma once

#include "media/mpvplayer.h"

#include <QWidget>

namespace melvora {

class MediaPlayerControl;

class DisplayK final : public QWidget {
  Q_OBJECT

 public:
  explicit DisplayK(const MpvPlayer::Options& options = MpvPlayer::Options());
  ~DisplayK() override;

  // The component; null once released by the close box.
  MediaPlayerControl* WindowsMediaPlayer1 = nullptr;

  // Shows the window not modal, un-minimised and raised, centred on the
  // screen the first time. With an `owner` it is kept above the owner's
  // window and leaves the keyboard where it is; without one it is activated.
  void showFor(QWidget* owner);
  // Stops playback and frees the component and its media now.
  void releaseComponent();

 Q_SIGNALS:
  // The user closed the window; its component is already released.
  void closedByUser();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool centred_ = false;
};

}  // namespace melvora
