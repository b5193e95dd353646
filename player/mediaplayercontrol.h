// The player component as the player window hosts it: the libmpv player, its
// picture, and a slim control bar of its own under the picture (play/pause,
// stop, seek, time, mute, volume, full screen; in full screen it lies over
// the picture's bottom edge instead), plus a context menu with the
// same commands, the screen for full screen and the song banner. The bar
// only forwards to the player; the player's signals keep the bar in step,
// whoever drove it. Going full screen is the window's business: the
// component asks for it and is told when it happens.
#pragma once

#include "media/mpvplayer.h"
#include "playback/playerhost.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QScreen;
class QSlider;
class QToolButton;

namespace melvora {

class CalmScreen;
class MpvVideoWidget;
class PlayerSettings;
class SongBanner;

class MediaPlayerControl final : public QWidget {
  Q_OBJECT

 public:
  // `settings` (kept by the caller, may be null) keeps the banner choice.
  explicit MediaPlayerControl(const MpvPlayer::Options& options = MpvPlayer::Options(), QWidget* parent = nullptr,
                              PlayerSettings* settings = nullptr);
  ~MediaPlayerControl() override;

  MpvPlayer& player() { return *player_; }
  MpvVideoWidget& video() { return *video_; }
  // The context menu, built once; shown on a right click.
  QMenu& contextMenu() { return *menu_; }
  SongBanner& songBanner() { return *banner_; }

  // The window went in or out of full screen: the bar and the pointer hide
  // while the mouse rests on the picture there.
  void setFullScreenShown(bool on);
  bool isFullScreenShown() const { return fullScreen_; }
  bool isBarShown() const;
  // Between songs in full screen the calm screen lies over the picture.
  // `nextSong` names who is next when no song banner is current (none has
  // played from the song list yet); the banner's own "Next" wins otherwise.
  void setBetweenSongs(bool between);
  void setNextSong(std::function<std::optional<BannerSong>()> nextSong);
  void setWalkInLine(const QString& line);
  bool isCalmScreenShown() const;
  CalmScreen& calmScreen() { return *calm_; }

  // Which screen full screen goes to now, for the "Screen" menu's check mark.
  void setScreenTarget(std::function<QScreen*()> target) { screenTarget_ = std::move(target); }

  // How long the bar and pointer stay in full screen after the last use of
  // the controls or movement of the mouse over the picture.
  static constexpr int kIdleHideMs = 2000;

  // Text of the time display: "m:ss / m:ss", hours added when needed.
  static QString timeText(double position, double length);
  // Text of the key display: "Key 0", "Key +2", "Key −3".
  static QString keyText(int semitones);
  // Text of the tempo display: "Tempo 100%".
  static QString tempoText(int percent);

 Q_SIGNALS:
  // Double-click on the picture, the bar's button, F11, F or the menu.
  void fullScreenToggleRequested();
  // Esc.
  void fullScreenLeaveRequested();
  // The operator picked a screen in the "Screen" menu.
  void screenChosen(const QString& name);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The picture and the bar in their places for the window or full screen.
  void placeChildren();
  void buildBar();
  void buildMenu();
  void buildViewMenu();
  void fillScreenMenu();
  void wakeControls();
  // The operator used the controls (bar, menu, keys): the bar stays for
  // kIdleHideMs more.
  void noteUse();
  void hideIdleControls();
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
  // "Even Loudness", a check item at the end of the menu.
  void buildLevellingMenu();
  // The tempo: a group after the key's on the bar, its commands after the
  // key's in the menu.
  void buildTempoGroup();
  void buildTempoMenu();
  // A − label + group at the end of the bar: `step` is given -1 or +1; the
  // label is made as wide as `widest` so the bar does not shift.
  QLabel* addStepper(const QString& text, const QString& widest, const QString& downTip, const QString& upTip,
                     std::function<void(int)> step);
  void showCalmScreen();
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
  QToolButton* fullScreenButton_ = nullptr;
  QAction* fullScreenAction_ = nullptr;
  QMenu* screenMenu_ = nullptr;
  QAction* bannerAction_ = nullptr;
  SongBanner* banner_ = nullptr;
  PlayerSettings* settings_ = nullptr;
  std::function<QScreen*()> screenTarget_;
  QTimer idleTimer_;
  bool fullScreen_ = false;
  QLabel* keyLabel_ = nullptr;
  QMenu* trackMenu_ = nullptr;
  QAction* levellingAction_ = nullptr;
  QLabel* tempoLabel_ = nullptr;
  CalmScreen* calm_ = nullptr;
  bool betweenSongs_ = true;
  std::function<std::optional<BannerSong>()> nextSong_;
  // While the calm screen shows, who is next is read again now and then:
  // the host keeps queueing songs.
  QTimer calmRefresh_;
  double position_ = 0.0;
  double length_ = 0.0;
};

}  // namespace melvora
