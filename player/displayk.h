// The player window: a fixed tool window that shows the song video in its
// one media player component, WindowsMediaPlayer1. The main window drives
// the component through PlayerHost. For the singers it goes full screen on
// the screen the operator picked (by default the biggest one that is not
// the main window's) and comes back to its own size and place after.
#pragma once

#include "media/mpvplayer.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

class QScreen;

namespace melvora {

class MediaPlayerControl;
class PlayerSettings;

class DisplayK final : public QWidget {
  Q_OBJECT

 public:
  // `settings` (kept by the caller) remembers the screen and the banner;
  // without it the window keeps them for its own life only.
  explicit DisplayK(const MpvPlayer::Options& options = MpvPlayer::Options(), PlayerSettings* settings = nullptr);
  ~DisplayK() override;

  // The component; null once released by the close box.
  MediaPlayerControl* WindowsMediaPlayer1 = nullptr;

  // Shows the window not modal, un-minimised and raised, centred on the
  // screen the first time. With an `owner` it is kept above the owner's
  // window and leaves the keyboard where it is; without one it is activated.
  void showFor(QWidget* owner);
  // Stops playback and frees the component and its media now.
  void releaseComponent();

  // Full screen on fullScreenScreen(); playback goes on undisturbed. Only a
  // window on view goes full screen.
  void setFullScreen(bool on);
  void toggleFullScreen() { setFullScreen(!fullScreen_); }
  bool isFullScreenShown() const { return fullScreen_; }
  // Where full screen goes now; null only without any screen.
  QScreen* fullScreenScreen() const;
  // Remembers the screen by name and moves a full-screen window there; one
  // already full on that screen stays exactly as it is.
  void chooseScreen(const QString& name);

 Q_SIGNALS:
  // The user closed the window; its component is already released.
  void closedByUser();
  // The window was shown or hidden, or went in or out of full screen.
  void viewChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitComponent();
  void setWindowType(Qt::WindowFlags flags);

  std::unique_ptr<PlayerSettings> ownSettings_;
  PlayerSettings* settings_;
  QPointer<QWidget> owner_;
  QPoint normalPosition_;
  Qt::WindowFlags normalFlags_;
  bool showsWithoutActivating_ = false;
  bool centred_ = false;
  bool fullScreen_ = false;
};

}  // namespace melvora
