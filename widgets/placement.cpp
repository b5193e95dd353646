/*
 * Positions windows and controls: twip geometry for controls, centring on a screen or an owner,
 * and bringing a window forward. WindowPlace restores a window's geometry from an INI settings
 * file when made. It writes the geometry back when the window hides or closes after having been
 * shown. It is parented to the window and watches it through an event filter.
 */
#include "widgets/placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace melvora {

void placeInTwips(QWidget& control, int left, int top, int width, int height) {
  control.setGeometry(twipsRect(left, top, width, height));
}

void centreOnScreen(QWidget& window, const QScreen* screen) {
  // Without a screen the window stays where it is.
  if (screen == nullptr) return;
  // The frame includes the decoration, so the whole window is centred, not just its inside.
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  // A top-level window's position is that of its frame.
  window.move(frame.topLeft());
}

void centreOnOwner(QWidget& window, const QWidget& owner) {
  // A hidden owner has no place to centre on; the window is not moved.
  if (!owner.isVisible()) return;
  QMargins margins = owner.windowHandle() != nullptr ? owner.windowHandle()->frameMargins() : QMargins();
  // A window not yet shown has no frame of its own, so the owner's margins stand in for its
  // decoration.
  if (window.windowHandle() != nullptr && window.isVisible()) margins = window.windowHandle()->frameMargins();
  QRect frame(QPoint(0, 0), window.size().grownBy(margins));
  frame.moveCenter(owner.frameGeometry().center());
  // An owner dragged to the edge would put part of the window off the screen.
  if (const QScreen* screen = owner.screen()) {
    const QRect area = screen->availableGeometry();
    // The max keeps the upper bound at least the lower one when the window is wider than the area.
    // For an area 0–1919 and an 800 px frame, left is held within 0–1120.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
  }
  window.move(frame.topLeft());
}

WindowPlace::WindowPlace(QWidget& window, QString settingsFile, QString key)
    : QObject(&window), window_(window), file_(std::move(settingsFile)), key_(std::move(key)) {
  window_.installEventFilter(this);
  bool restored = false;
  if (!file_.isEmpty()) {
    const QSettings settings(file_, QSettings::IniFormat);
    restored = window_.restoreGeometry(settings.value(key_ + QStringLiteral("/geometry")).toByteArray());
  }
  // Empty or unreadable saved data makes restoreGeometry fail, so the window is centred on the
  // primary screen.
  if (!restored) centreOnScreen(window_, QGuiApplication::primaryScreen());
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_) {
    // A window never shown does not overwrite the saved geometry with its unshown one.
    if (event->type() == QEvent::Show) shown_ = true;
    if (event->type() == QEvent::Hide || event->type() == QEvent::Close) save();
  }
  // Events always pass on to the window.
  return QObject::eventFilter(watched, event);
}

void WindowPlace::save() {
  if (file_.isEmpty() || !shown_) return;
  QSettings settings(file_, QSettings::IniFormat);
  settings.setValue(key_ + QStringLiteral("/geometry"), window_.saveGeometry());
}

void bringToFront(QWidget& window) {
  window.show();
  // showNormal takes a minimised window back to its normal state before it is raised and
  // activated.
  if (window.isMinimized()) window.showNormal();
  window.raise();
  window.activateWindow();
}

}  // namespace melvora
