// The player component as the player window hosts it: the libmpv player, its
// picture, and a slim control bar of its own under the picture (play/pause,
// stop, seek, time, mute, volume), plus a context menu with the same
// commands. The bar only forwards to the player; the player's signals keep
// the bar in step, whoever drove it.
#pragma once

#include "media/mpvplayer.h"

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace melvora {

class MpvVideoWidget;

class MediaPlayerControl final : public QWidget {
  Q_OBJECT

 public:
  explicit MediaPlayerControl(const MpvPlayer::Options& options = MpvPlayer::Options(), QWidget* parent = nullptr);
  ~MediaPlayerControl() override;

  MpvPlayer& player() { return *player_; }
  MpvVideoWidget& video() { return *video_; }
  // The context menu, built once; shown on a right click.
  QMenu& contextMenu() { return *menu_; }

  // Text of the time display: "m:ss / m:ss", hours added when needed.
  static QString timeText(double position, double length);
  // Text of the key display: "Key 0", "Key +2", "Key −3".
  static QString keyText(int semitones);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void buildBar();
  void buildMenu();
  void togglePlay();
  void showPosition(double seconds);
  void showLength(double seconds);
  void showPlayState();
  void showMuted(bool muted);
  void seekToSlider();
  // The singer's key: a group at the end of the bar, its commands at the
  // end of the menu, and the + and - keys.
  void buildKeyGroup();
  void buildKeyMenu();
  void showKey(int semitones);
  void showAudioTracks();

  // The destructor deletes the picture before this goes: its render context
  // must be freed while the player still exists.
  std::unique_ptr<MpvPlayer> player_;
  MpvVideoWidget* video_ = nullptr;
  QWidget* bar_ = nullptr;
  QToolButton* playButton_ = nullptr;
  QToolButton* stopButton_ = nullptr;
  QSlider* seekSlider_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QToolButton* muteButton_ = nullptr;
  QSlider* volumeSlider_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* muteAction_ = nullptr;
  QLabel* keyLabel_ = nullptr;
  QMenu* trackMenu_ = nullptr;
  double position_ = 0.0;
  double length_ = 0.0;
};

}  // namespace melvora
