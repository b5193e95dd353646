#include "player/displayk.h"

#include "widgets/placement.h"
#include "player/mediaplayercontrol.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace melvora {

DisplayK::DisplayK(const MpvPlayer::Options& options)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("DisplayK"));
  setWindowTitle(QStringLiteral("Tamsel Karaoke Player"));
  setFixedSize(twips(8175), twips(5340));

  WindowsMediaPlayer1 = new MediaPlayerControl(options, this);
  WindowsMediaPlayer1->setObjectName(QStringLiteral("WindowsMediaPlayer1"));
  WindowsMediaPlayer1->setGeometry(0, 0, twips(8175), twips(5295));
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

void DisplayK::showFor(QWidget* owner) {
  // Ownership is the window system's "transient for": the window stays
  // above its owner without becoming its child, so the picture's GL context
  // survives a change of owner.
  winId();
  QWindow* ownerHandle = nullptr;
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
