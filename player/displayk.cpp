#include "player/displayk.h"

#include "widgets/placement.h"
#include "player/mediaplayercontrol.h"
#include "player/playersettings.h"
#include "player/screenchoice.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace melvora {

namespace {

QSize designSize() { return {twips(8175), twips(5340)}; }
QRect designComponentRect() { return {0, 0, twips(8175), twips(5295)}; }

}  // namespace

DisplayK::DisplayK(const MpvPlayer::Options& options, PlayerSettings* settings)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ownSettings_(settings ? nullptr : std::make_unique<PlayerSettings>()),
      settings_(settings ? settings : ownSettings_.get()) {
  setObjectName(QStringLiteral("DisplayK"));
  setWindowTitle(QStringLiteral("Tamsel Karaoke Player"));
  setFixedSize(designSize());

  WindowsMediaPlayer1 = new MediaPlayerControl(options, this, settings_);
  WindowsMediaPlayer1->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
  WindowsMediaPlayer1->setGeometry(designComponentRect());
  WindowsMediaPlayer1->setScreenTarget([this] { return fullScreenScreen(); });
  connect(WindowsMediaPlayer1, &MediaPlayerControl::fullScreenToggleRequested, this, &DisplayK::toggleFullScreen);
  connect(WindowsMediaPlayer1, &MediaPlayerControl::fullScreenLeaveRequested, this, [this] { setFullScreen(false); });
  connect(WindowsMediaPlayer1, &MediaPlayerControl::screenChosen, this, &DisplayK::chooseScreen);
}

DisplayK::~DisplayK() = default;

void DisplayK::releaseComponent() {
  if (!WindowsMediaPlayer1) return;
  MediaPlayerControl* component = WindowsMediaPlayer1;
  WindowsMediaPlayer1 = nullptr;
  component->player().close();
  delete component;
}

void DisplayK::closeEvent(QCloseEvent* event) {
  event->accept();
  releaseComponent();
  Q_EMIT closedByUser();
}

void DisplayK::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Q_EMIT viewChanged();
}

void DisplayK::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  Q_EMIT viewChanged();
}

void DisplayK::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitComponent();
}

void DisplayK::fitComponent() {
  if (!WindowsMediaPlayer1) return;
  WindowsMediaPlayer1->setGeometry(fullScreen_ ? rect() : designComponentRect());
}

QScreen* DisplayK::fullScreenScreen() const {
  const QList<QScreen*> screens = QGuiApplication::screens();
  std::vector<ScreenInfo> infos;
  infos.reserve(static_cast<size_t>(screens.size()));
  for (const QScreen* screen : screens) infos.push_back({screen->name(), screen->geometry()});
  const QScreen* mainScreen = owner_ ? owner_->window()->screen() : QGuiApplication::primaryScreen();
  const int target = fullScreenTarget(infos, settings_->fullScreenScreen(), static_cast<int>(screens.indexOf(mainScreen)),
                                      static_cast<int>(screens.indexOf(screen())));
  return target < 0 ? nullptr : screens.at(target);
}

void DisplayK::chooseScreen(const QString& name) {
  settings_->setFullScreenScreen(name);
  // Already full on that screen: nothing to change.
  if (!fullScreen_ || fullScreenScreen() == screen()) return;
  // Out and back in, so the window manager places it on the new screen.
  setFullScreen(false);
  setFullScreen(true);
}

void DisplayK::setFullScreen(bool on) {
  if (on == fullScreen_ || (on && !isVisible())) return;
  QWindow* handle = windowHandle();
  if (on) {
    QScreen* target = fullScreenScreen();
    if (!target || !handle) return;
    normalPosition_ = geometry().topLeft();
    normalFlags_ = windowFlags();
    showsWithoutActivating_ = testAttribute(Qt::WA_ShowWithoutActivating);
    fullScreen_ = true;
    // Window managers keep tool windows out of full screen: for as long as
    // it lasts the window is a plain one. The native window and its picture
    // stay, so playback goes on.
    setWindowType((normalFlags_ & ~Qt::WindowType_Mask) | Qt::Window);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The window manager fills the screen the window stands on.
    handle->setScreen(target);
    move(target->geometry().center() - QPoint(width() / 2, height() / 2));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    showFullScreen();
    activateWindow();
  } else {
    fullScreen_ = false;
    showNormal();
    setWindowType(normalFlags_);
    setFixedSize(designSize());
    setGeometry(QRect(normalPosition_, designSize()));
    setAttribute(Qt::WA_ShowWithoutActivating, showsWithoutActivating_);
  }
  fitComponent();
  if (WindowsMediaPlayer1) WindowsMediaPlayer1->setFullScreenShown(fullScreen_);
  Q_EMIT viewChanged();
}

void DisplayK::setWindowType(Qt::WindowFlags flags) {
  // Told to the native window directly: changing a widget's flags the usual
  // way would make a new native window, and with it a new picture context.
  overrideWindowFlags(flags);
  if (QWindow* handle = windowHandle()) handle->setFlags(flags);
}

void DisplayK::showFor(QWidget* owner) {
  // Ownership is the window system's "transient for": the window stays
  // above its owner without becoming its child, so the picture's GL context
  // survives a change of owner.
  winId();
  QWindow* ownerHandle = nullptr;
  owner_ = owner;
  if (owner) {
    QWidget* ownerWindow = owner->window();
    ownerWindow->winId();
    ownerHandle = ownerWindow->windowHandle();
  }
  QWindow* handle = windowHandle();
  if (handle && handle->transientParent() != ownerHandle) {
    // The window system reads the owner when the window is mapped.
    if (isVisible()) hide();
    handle->setTransientParent(ownerHandle);
  }
  if (!centred_) {
    centreOnScreen(*this, owner ? owner->window()->screen() : QGuiApplication::primaryScreen());
    centred_ = true;
  }
  // Shown for an owner, the window comes up beside it without taking the
  // keyboard away, so the owner's lists keep working under the arrow keys.
  const bool companion = owner != nullptr;
  setAttribute(Qt::WA_ShowWithoutActivating, companion);
  // A window the user minimised comes back: showing it always means seeing
  // it. Mapped afresh, as a new window, since the window manager may not
  // have told Qt yet that it holds the window iconified (shown, not exposed).
  const bool minimised = isMinimized() || (isVisible() && handle && !handle->isExposed());
  if (minimised) {
    hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);
  }
  show();
  raise();
  if (!companion) activateWindow();
}

}  // namespace melvora
