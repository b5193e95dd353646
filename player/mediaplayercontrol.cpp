/*
 * Builds the player component around one MpvPlayer: a picture widget, a calm-screen overlay, a
 * song banner, a control bar and a context menu, each created in the constructor in a fixed order.
 * Every control only calls the player, and the player's signals set the bar's icons, sliders and
 * labels, so the display stays right whoever drove the change. Full screen is only requested
 * through signals; the hosting window calls setFullScreenShown, which re-lays the children and
 * starts the idle timer that hides the bar and pointer. showCalmScreen decides, on player changes
 * and every second while shown, whether the overlay covers the picture and what line it shows.
 */
#include "player/mediaplayercontrol.h"

#include "common/textrules.h"

#include "media/mpvvideowidget.h"
#include "player/calmscreen.h"
#include "player/playersettings.h"
#include "player/screenchoice.h"
#include "player/songbanner.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace melvora {

namespace {

// The seek slider counts tenths of a second.
constexpr int kSliderSteps = 10;
// Height in pixels of the bar; placeChildren takes it off the picture's height in a window and
// lays the bar over the picture's bottom in full screen.
constexpr int kBarHeight = 28;
// Step of the menu's Volume Up and Volume Down, added to or taken from the player's current
// volume; the bar's slider runs 0 to 100.
constexpr int kVolumeStep = 10;

// Seconds to slider steps, truncated: 83.47 s gives 834. Zero, negative, NaN and infinite input
// give 0, and the product is capped at 2e9 so the int cast stays within range.
int sliderValue(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) return 0;
  return static_cast<int>(std::min(seconds * kSliderSteps, 2.0e9));
}

}  // namespace

QString MediaPlayerControl::timeText(double position, double length) {
  return clockText(position) + QStringLiteral(" / ") + clockText(length);
}

QString MediaPlayerControl::keyText(int semitones) { return tr("Key %1").arg(semitonesText(semitones)); }

QString MediaPlayerControl::tempoText(int percent) { return tr("Tempo %1%").arg(percent); }

// The order of the build calls matters: addStepper appends to the bar's layout, so buildBar must
// come first, and the menu items appear in the order the builders add them. The event filters are
// installed after all builders so the stepper buttons and labels are watched as well.
MediaPlayerControl::MediaPlayerControl(const MpvPlayer::Options& options, QWidget* parent, PlayerSettings* settings)
    : QWidget(parent), player_(std::make_unique<MpvPlayer>(options)), settings_(settings) {
  setAutoFillBackground(true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);

  // Mouse tracking lets plain moves over the picture reach eventFilter, where they wake the bar in
  // full screen.
  video_ = new MpvVideoWidget(*player_, this);
  video_->setMouseTracking(true);
  video_->installEventFilter(this);
  banner_ = new SongBanner(*player_, this);
  calm_ = new CalmScreen(this);
  calm_->hide();
  // Filtered like the picture, so a double-click on the overlay also asks for full screen.
  calm_->installEventFilter(this);
  calmRefresh_.setInterval(1000);
  connect(&calmRefresh_, &QTimer::timeout, this, &MediaPlayerControl::showCalmScreen);
  // Without settings the banner starts on.
  banner_->setEnabled(settings_ ? settings_->songBanner() : true);
  idleTimer_.setSingleShot(true);
  idleTimer_.setInterval(kIdleHideMs);
  connect(&idleTimer_, &QTimer::timeout, this, &MediaPlayerControl::hideIdleControls);
  buildBar();
  buildMenu();
  buildViewMenu();
  buildKeyGroup();
  buildKeyMenu();
  buildTempoGroup();
  buildTempoMenu();
  buildLevellingMenu();
  // The bar stays for a while after every use, whatever the way: the mouse
  // on the bar, the menu, the keys.
  bar_->setMouseTracking(true);
  bar_->installEventFilter(this);
  // findChildren searches recursively, so every button, slider and label on the bar, including the
  // key and tempo groups, is covered.
  for (QWidget* part : bar_->findChildren<QWidget*>()) {
    part->setMouseTracking(true);
    part->installEventFilter(this);
  }
  connect(menu_, &QMenu::triggered, this, &MediaPlayerControl::noteUse);
  connect(menu_, &QMenu::aboutToHide, this, &MediaPlayerControl::noteUse);
  // Catches the + and - key shortcuts made by buildKeyGroup.
  for (QShortcut* shortcut : findChildren<QShortcut*>())
    connect(shortcut, &QShortcut::activated, this, &MediaPlayerControl::noteUse);
  // The widget's own actions are the full-screen action and the Esc action added by buildViewMenu.
  for (QAction* action : actions()) connect(action, &QAction::triggered, this, &MediaPlayerControl::noteUse);

  // The picture is a native window; the bar, lying over it in full screen,
  // must be one too, above it.
  calm_->winId();
  calm_->raise();
  bar_->winId();
  bar_->raise();
  placeChildren();

  connect(player_.get(), &MpvPlayer::positionChanged, this, &MediaPlayerControl::showPosition);
  connect(player_.get(), &MpvPlayer::durationChanged, this, &MediaPlayerControl::showLength);
  // The button offers Pause only while something plays or is about to.
  for (auto change : {&MpvPlayer::loadStarted, &MpvPlayer::mediaLoaded, &MpvPlayer::mediaEnded})
    connect(player_.get(), change, this, &MediaPlayerControl::showPlayState);
  connect(player_.get(), &MpvPlayer::pausedChanged, this, &MediaPlayerControl::showPlayState);
  connect(player_.get(), &MpvPlayer::mutedChanged, this, &MediaPlayerControl::showMuted);
  // Skipped while the user drags, so a volume report does not pull the handle from under the
  // mouse.
  connect(player_.get(), &MpvPlayer::volumeChanged, volumeSlider_, [this](int volume) {
    if (!volumeSlider_->isSliderDown()) volumeSlider_->setValue(volume);
  });
  // Length first: it shrinks the slider's range to 0..0, then the position and time text read 0:00
  // / 0:00.
  connect(player_.get(), &MpvPlayer::mediaEnded, this, [this] {
    showLength(0.0);
    showPosition(0.0);
  });
  for (auto change : {&MpvPlayer::mediaLoaded, &MpvPlayer::mediaEnded})
    connect(player_.get(), change, this, &MediaPlayerControl::showCalmScreen);
  connect(player_.get(), &MpvPlayer::soundOnlyChanged, this, &MediaPlayerControl::showCalmScreen);
  // Sets the play button before any player signal arrives.
  showPlayState();
}

// Members are destroyed before the QWidget base deletes its children, so without this delete the
// picture would still exist after player_ is gone.
MediaPlayerControl::~MediaPlayerControl() {
  delete video_;
  video_ = nullptr;
}

void MediaPlayerControl::buildBar() {
  bar_ = new QWidget(this);
  bar_->setFixedHeight(kBarHeight);
  bar_->setAutoFillBackground(true);
  // The bar takes the style's normal palette instead of the black one this widget sets for the
  // picture's background.
  bar_->setPalette(QWidget::style()->standardPalette());

  auto makeButton = [this](QStyle::StandardPixmap icon, const QString& tip) {
    auto* button = new QToolButton(bar_);
    button->setIcon(style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // The buttons never take the keyboard focus, which stays with the widget and its key
    // shortcuts.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
  };
  playButton_ = makeButton(QStyle::SP_MediaPlay, tr("Play"));
  stopButton_ = makeButton(QStyle::SP_MediaStop, tr("Stop"));
  muteButton_ = makeButton(QStyle::SP_MediaVolume, tr("Mute"));

  seekSlider_ = new QSlider(Qt::Horizontal, bar_);
  // Empty range until showLength receives a duration.
  seekSlider_->setRange(0, 0);
  seekSlider_->setFocusPolicy(Qt::NoFocus);
  seekSlider_->setToolTip(tr("Position"));

  timeLabel_ = new QLabel(timeText(0.0, 0.0), bar_);

  volumeSlider_ = new QSlider(Qt::Horizontal, bar_);
  volumeSlider_->setRange(0, 100);
  volumeSlider_->setValue(player_->volume());
  volumeSlider_->setFixedWidth(70);
  volumeSlider_->setFocusPolicy(Qt::NoFocus);
  volumeSlider_->setToolTip(tr("Volume"));

  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(2, 0, 4, 0);
  row->setSpacing(2);
  row->addWidget(playButton_);
  row->addWidget(stopButton_);
  row->addWidget(seekSlider_, 1);
  row->addWidget(timeLabel_);
  row->addWidget(muteButton_);
  row->addWidget(volumeSlider_);

  fullScreenButton_ = makeButton(QStyle::SP_TitleBarMaxButton, tr("Full Screen"));
  row->addWidget(fullScreenButton_);
  // The button only asks; the check mark and icon change when the window calls setFullScreenShown.
  connect(fullScreenButton_, &QToolButton::clicked, this, &MediaPlayerControl::fullScreenToggleRequested);

  connect(playButton_, &QToolButton::clicked, this, &MediaPlayerControl::togglePlay);
  connect(stopButton_, &QToolButton::clicked, this, [this] { player_->stop(); });
  connect(muteButton_, &QToolButton::clicked, this, [this] { player_->setMuted(!player_->isMuted()); });
  // Only what the user does moves the media: drags and clicks on the
  // groove, never the updates that follow playback.
  connect(seekSlider_, &QSlider::sliderMoved, this, &MediaPlayerControl::seekToSlider);
  // Groove clicks and page steps arrive here with sliderPosition already moved to the new place;
  // drags are left to sliderMoved so a drag is not handled twice.
  connect(seekSlider_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction) seekToSlider();
  });
  connect(volumeSlider_, &QSlider::sliderMoved, this, [this](int value) { player_->setVolume(value); });
  connect(volumeSlider_, &QSlider::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
      player_->setVolume(volumeSlider_->sliderPosition());
  });
}

void MediaPlayerControl::buildMenu() {
  menu_ = new QMenu(this);
  menu_->addAction(style()->standardIcon(QStyle::SP_MediaPlay), tr("Play"), this, [this] { player_->play(); });
  menu_->addAction(style()->standardIcon(QStyle::SP_MediaPause), tr("Pause"), this, [this] { player_->pause(); });
  menu_->addAction(style()->standardIcon(QStyle::SP_MediaStop), tr("Stop"), this, [this] { player_->stop(); });
  menu_->addSeparator();
  menu_->addAction(tr("Volume Up"), this,
                   [this] { player_->setVolume(player_->volume() + kVolumeStep); });
  menu_->addAction(tr("Volume Down"), this,
                   [this] { player_->setVolume(player_->volume() - kVolumeStep); });
  // The menu passes the item's new checked state; contextMenuEvent and showMuted set the check
  // from the player.
  muteAction_ = menu_->addAction(tr("Mute"), this, [this](bool on) { player_->setMuted(on); });
  muteAction_->setCheckable(true);
}

void MediaPlayerControl::buildViewMenu() {
  menu_->addSeparator();
  fullScreenAction_ = menu_->addAction(tr("Full Screen"));
  fullScreenAction_->setCheckable(true);
  fullScreenAction_->setShortcuts({QKeySequence(Qt::Key_F11), QKeySequence(Qt::Key_F)});
  fullScreenAction_->setShortcutContext(Qt::WindowShortcut);
  // The check mark follows the window; a click only asks for the change.
  connect(fullScreenAction_, &QAction::triggered, this, [this] {
    fullScreenAction_->setChecked(fullScreen_);
    Q_EMIT fullScreenToggleRequested();
  });
  // Part of this widget too, so its keys work while the menu is closed.
  addAction(fullScreenAction_);
  // Esc does nothing in a window and only asks to leave in full screen.
  auto* leave = new QAction(this);
  leave->setShortcut(QKeySequence(Qt::Key_Escape));
  leave->setShortcutContext(Qt::WindowShortcut);
  connect(leave, &QAction::triggered, this, [this] {
    if (fullScreen_) Q_EMIT fullScreenLeaveRequested();
  });
  addAction(leave);

  screenMenu_ = menu_->addMenu(tr("Screen"));
  // Refilled each time it opens, so screens added or removed since are listed.
  connect(screenMenu_, &QMenu::aboutToShow, this, &MediaPlayerControl::fillScreenMenu);
  fillScreenMenu();

  bannerAction_ = menu_->addAction(tr("Song Banner"));
  bannerAction_->setCheckable(true);
  bannerAction_->setChecked(banner_->isEnabled());
  // The choice reaches the banner at once and is remembered when settings exist.
  connect(bannerAction_, &QAction::toggled, this, [this](bool on) {
    banner_->setEnabled(on);
    if (settings_) settings_->setSongBanner(on);
  });
}

// The check mark goes on the screen the target callback returns; with no callback set, or a null
// return, nothing is checked. Picking an item only emits the screen's name; the window decides
// what happens.
void MediaPlayerControl::fillScreenMenu() {
  screenMenu_->clear();
  const QScreen* target = screenTarget_ ? screenTarget_() : nullptr;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QString name = screen->name();
    QAction* item = screenMenu_->addAction(screenMenuText({name, screen->geometry()}));
    item->setCheckable(true);
    item->setChecked(screen == target);
    // The name is captured by value, so the item does not depend on the screen object staying
    // alive.
    connect(item, &QAction::triggered, this, [this, name] { Q_EMIT screenChosen(name); });
  }
}

// The flag is set first because placeChildren, showCalmScreen and wakeControls all read it;
// wakeControls then starts the idle timer in full screen and stops it in a window.
void MediaPlayerControl::setFullScreenShown(bool on) {
  fullScreen_ = on;
  placeChildren();
  player_->setPictureFillsView(on);
  fullScreenAction_->setChecked(on);
  fullScreenButton_->setIcon(style()->standardIcon(on ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
  fullScreenButton_->setToolTip(on ? tr("Leave Full Screen") : tr("Full Screen"));
  showCalmScreen();
  wakeControls();
}

bool MediaPlayerControl::isBarShown() const { return bar_->isVisible(); }

void MediaPlayerControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeChildren();
}

void MediaPlayerControl::placeChildren() {
  // In a window the bar sits under the picture; in full screen it lies over
  // the picture's bottom edge and the picture keeps the whole screen, bar
  // shown or not.
  const QRect all = rect();
  // For an 800x600 widget the bar spans y 572 to 600; in a window the picture gets 800x572, in
  // full screen the full 800x600 with the bar over its bottom 28 pixels. std::max keeps the height
  // at zero below 28 pixels.
  const QRect barArea(0, all.height() - kBarHeight, all.width(), kBarHeight);
  video_->setGeometry(fullScreen_ ? all : QRect(0, 0, all.width(), std::max(0, all.height() - kBarHeight)));
  calm_->setGeometry(video_->geometry());
  bar_->setGeometry(barArea);
}

// Shows the bar and the pointer again; only in full screen is the hide timer restarted, so in a
// window they never hide.
void MediaPlayerControl::wakeControls() {
  bar_->show();
  video_->unsetCursor();
  if (fullScreen_)
    idleTimer_.start();
  else
    idleTimer_.stop();
}

void MediaPlayerControl::noteUse() {
  if (fullScreen_) wakeControls();
}

// A timeout outside full screen changes nothing, so the windowed bar always stays.
void MediaPlayerControl::hideIdleControls() {
  if (!fullScreen_) return;
  // In use through its menu: look again once it has been idle long enough.
  if (menu_->isVisible()) {
    idleTimer_.start();
    return;
  }
  bar_->hide();
  video_->setCursor(Qt::BlankCursor);
}

// A left double-click on the picture or overlay is consumed and becomes a full-screen request. In
// full screen, moves over the picture and moves, presses, releases and wheel turns on the bar wake
// the controls. Those events still go on to their targets.
bool MediaPlayerControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == video_ || watched == calm_) {
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      Q_EMIT fullScreenToggleRequested();
      return true;
    }
    if (event->type() == QEvent::MouseMove && fullScreen_) wakeControls();
  } else if (fullScreen_ && watched->isWidgetType() &&
             (watched == bar_ || bar_->isAncestorOf(static_cast<QWidget*>(watched)))) {
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::Wheel:
        wakeControls();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The mute check and the screen list are brought up to date just before the menu pops up; popup
// returns at once.
void MediaPlayerControl::contextMenuEvent(QContextMenuEvent* event) {
  muteAction_->setChecked(player_->isMuted());
  fillScreenMenu();
  menu_->popup(event->globalPos());
  event->accept();
}

void MediaPlayerControl::togglePlay() {
  if (player_->isPlaying())
    player_->pause();
  else
    player_->play();
}

// Slider steps back to seconds: position 834 seeks to 83.4 s.
void MediaPlayerControl::seekToSlider() {
  player_->seek(static_cast<double>(seekSlider_->sliderPosition()) / kSliderSteps);
}

// Kept in position_ so showLength can rebuild the time text; the slider is left alone while the
// user holds it.
void MediaPlayerControl::showPosition(double seconds) {
  position_ = seconds;
  if (!seekSlider_->isSliderDown()) seekSlider_->setValue(sliderValue(seconds));
  timeLabel_->setText(timeText(position_, length_));
}

// A position beyond the new range is clamped by the slider.
void MediaPlayerControl::showLength(double seconds) {
  length_ = seconds;
  seekSlider_->setRange(0, sliderValue(seconds));
  timeLabel_->setText(timeText(position_, length_));
}

void MediaPlayerControl::showPlayState() {
  const bool playing = player_->isPlaying();
  playButton_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  playButton_->setToolTip(playing ? tr("Pause") : tr("Play"));
}

void MediaPlayerControl::showMuted(bool muted) {
  muteButton_->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
  muteAction_->setChecked(muted);
}

// The label is sized for the text of kMinKey.
void MediaPlayerControl::buildKeyGroup() {
  // Wide enough for "Key −6".
  keyLabel_ = addStepper(keyText(player_->key()), keyText(kMinKey), tr("Key Down"), tr("Key Up"),
                         [this](int step) { player_->setKey(player_->key() + step); });

  // "+" and "-" from the main keys or the keypad, while the window has the
  // focus.
  auto* up = new QShortcut(this);
  up->setKeys({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)});
  connect(up, &QShortcut::activated, this, [this] { player_->setKey(player_->key() + 1); });
  auto* down = new QShortcut(this);
  down->setKeys({QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)});
  connect(down, &QShortcut::activated, this, [this] { player_->setKey(player_->key() - 1); });

  connect(player_.get(), &MpvPlayer::keyChanged, this, &MediaPlayerControl::showKey);
}

void MediaPlayerControl::buildKeyMenu() {
  menu_->addSeparator();
  menu_->addAction(tr("Key Up"), this, [this] { player_->setKey(player_->key() + 1); });
  menu_->addAction(tr("Key Down"), this, [this] { player_->setKey(player_->key() - 1); });
  menu_->addAction(tr("Original Key"), this, [this] { player_->setKey(0); });
  // Hidden until showAudioTracks finds at least two tracks.
  trackMenu_ = menu_->addMenu(tr("Audio Track"));
  trackMenu_->menuAction()->setVisible(false);
  connect(player_.get(), &MpvPlayer::audioTracksChanged, this, &MediaPlayerControl::showAudioTracks);
}

void MediaPlayerControl::buildTempoGroup() {
  // Each press moves the tempo by kTempoStep percent, down for − and up for +.
  tempoLabel_ = addStepper(tempoText(player_->tempo()), tempoText(kMaxTempo), tr("Tempo Down"), tr("Tempo Up"),
                           [this](int step) { player_->setTempo(player_->tempo() + step * kTempoStep); });
  connect(player_.get(), &MpvPlayer::tempoChanged, this,
          [this](int percent) { tempoLabel_->setText(tempoText(percent)); });
}

// Appends to the layout buildBar made, so it must run after buildBar. makeButton captures by
// reference but runs only here; the click lambda keeps its own copy of `step` and the direction.
QLabel* MediaPlayerControl::addStepper(const QString& text, const QString& widest, const QString& downTip,
                                       const QString& upTip, std::function<void(int)> step) {
  auto* label = new QLabel(text, bar_);
  label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest));
  label->setAlignment(Qt::AlignCenter);
  auto makeButton = [&](const QString& sign, const QString& tip, int direction) {
    auto* button = new QToolButton(bar_);
    button->setText(sign);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [step, direction] { step(direction); });
    return button;
  };
  auto* row = qobject_cast<QHBoxLayout*>(bar_->layout());
  row->addSpacing(6);
  row->addWidget(makeButton(QStringLiteral("\u2212"), downTip, -1));
  row->addWidget(label);
  row->addWidget(makeButton(QStringLiteral("+"), upTip, 1));
  return label;
}

void MediaPlayerControl::buildTempoMenu() {
  menu_->addSeparator();
  menu_->addAction(tr("Tempo Up"), this, [this] { player_->setTempo(player_->tempo() + kTempoStep); });
  menu_->addAction(tr("Tempo Down"), this, [this] { player_->setTempo(player_->tempo() - kTempoStep); });
  menu_->addAction(tr("Original Tempo"), this, [this] { player_->setTempo(100); });
}

void MediaPlayerControl::buildLevellingMenu() {
  // Without settings levelling starts on; the player is set before the item so the check mark
  // reads its state.
  player_->setLevellingOn(settings_ ? settings_->evenLoudness() : true);
  menu_->addSeparator();
  levellingAction_ = menu_->addAction(tr("Even Loudness"));
  levellingAction_->setObjectName(QStringLiteral("evenLoudness"));
  levellingAction_->setCheckable(true);
  levellingAction_->setChecked(player_->isLevellingOn());
  connect(levellingAction_, &QAction::toggled, this, [this](bool on) {
    player_->setLevellingOn(on);
    if (settings_) settings_->setEvenLoudness(on);
  });
}

// The calm screen is reconsidered whenever the between-songs state changes.
void MediaPlayerControl::setBetweenSongs(bool between) {
  betweenSongs_ = between;
  showCalmScreen();
}

// The overlay is reconsidered at once so a shown calm screen picks up the new source of the next
// song.
void MediaPlayerControl::setNextSong(std::function<std::optional<BannerSong>()> nextSong) {
  nextSong_ = std::move(nextSong);
  showCalmScreen();
}

void MediaPlayerControl::setWalkInLine(const QString& line) { calm_->setWalkInLine(line); }

bool MediaPlayerControl::isCalmScreenShown() const { return !calm_->isHidden(); }

// The text is refreshed on every call, even when visibility does not change, which is what the
// one-second refresh relies on. For sound-only media the line names the current banner song, else
// the file's base name; between songs in full screen it names the banner's next song, else what
// nextSong_ returns, else an empty optional.
void MediaPlayerControl::showCalmScreen() {
  // A song without a picture has no frame of its own: the backdrop, with
  // who sings, rather than the last frame of the song before.
  const bool soundOnly = !betweenSongs_ && player_->isSoundOnly() && (player_->hasMedia() || player_->isLoading());
  const bool shown = (fullScreen_ && betweenSongs_) || soundOnly;
  if (soundOnly) {
    const std::optional<BannerSongs> songs = banner_->songs();
    calm_->setNextLine(songs ? bannerLine(songs->now) : QFileInfo(player_->url()).completeBaseName());
  } else if (shown) {
    std::optional<BannerSong> next;
    if (const std::optional<BannerSongs> songs = banner_->songs())
      next = songs->next;
    else if (nextSong_)
      next = nextSong_();
    calm_->setNextLine(calmScreenNextLine(next));
  }
  // Visibility is already right; only the text needed updating.
  if (shown == isCalmScreenShown()) return;
  // Placed over the picture as it stands now: a hidden native window may
  // have missed the picture's last move.
  if (shown) calm_->setGeometry(video_->geometry());
  calm_->setVisible(shown);
  if (shown) {
    // Overlay above the picture, bar above the overlay, so the bar stays usable while the calm
    // screen shows.
    calm_->raise();
    bar_->raise();
    calmRefresh_.start();
  } else {
    calmRefresh_.stop();
  }
}

void MediaPlayerControl::showKey(int semitones) { keyLabel_->setText(keyText(semitones)); }

void MediaPlayerControl::showAudioTracks() {
  trackMenu_->clear();
  const QList<MpvPlayer::AudioTrack> tracks = player_->audioTracks();
  // One track leaves nothing to choose.
  trackMenu_->menuAction()->setVisible(tracks.size() >= 2);
  if (tracks.size() < 2) return;
  for (const MpvPlayer::AudioTrack& track : tracks) {
    // Title "Karaoke", language "en", id 2 gives "Karaoke (en) – 2"; no title, no language and id
    // 3 gives "Track 3", the id not repeated.
    QString text = track.title.isEmpty() ? tr("Track %1").arg(track.id) : track.title;
    if (!track.language.isEmpty()) text += QStringLiteral(" (%1)").arg(track.language);
    if (!track.title.isEmpty()) text += QStringLiteral(" \u2013 %1").arg(track.id);
    QAction* action = trackMenu_->addAction(text);
    action->setCheckable(true);
    action->setChecked(track.selected);
    const int id = track.id;
    // The id is captured by value because `track` belongs to the list that goes when this returns.
    connect(action, &QAction::triggered, this, [this, id] { player_->setAudioTrack(id); });
  }
}

}  // namespace melvora
