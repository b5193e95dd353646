// Where windows and their controls stand. Designs give geometry in twips:
// 15 twips = 1 px at 96 DPI. A window is centred by its frame (title bar and
// border included), as the user sees it.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

class QScreen;
class QWidget;

namespace melvora {

inline constexpr int twips(int value) { return value / 15; }

inline QRect twipsRect(int left, int top, int width, int height) {
  return QRect(twips(left), twips(top), twips(width), twips(height));
}

// Sets a control's geometry from twips.
void placeInTwips(QWidget& control, int left, int top, int width, int height);

// Centres a top-level window on the free area of `screen` (taskbars left
// out); nothing happens without a screen.
void centreOnScreen(QWidget& window, const QScreen* screen);

// Centres a top-level window on its owner's window, never partly off the
// owner's screen; nothing happens while the owner is hidden. Before the
// window's first showing its frame is taken to be the owner's, since the
// window manager decorates both alike.
void centreOnOwner(QWidget& window, const QWidget& owner);

// Shows a top-level window, restored if it was minimised, on top of the
// others and active: a window the host asks for again comes to them.
void bringToFront(QWidget& window);

// Keeps a window's place and size from one showing, and one run, to the
// next: read from `settingsFile` under `key` when the window is made (the
// window's own size, centred on the main screen, the first time), written
// whenever it is hidden or closed. Without a file the place lasts as long
// as the window. Lives as long as the window (it is its child).
class WindowPlace final : public QObject {
  Q_OBJECT

 public:
  WindowPlace(QWidget& window, QString settingsFile, QString key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void save();

  QWidget& window_;
  QString file_;
  QString key_;
  bool shown_ = false;
};

}  // namespace melvora
