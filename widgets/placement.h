// Where windows and their controls stand. Designs give geometry in twips:
// 15 twips = 1 px at 96 DPI. A window is centred by its frame (title bar and
// border included), as the user sees it.
#pragma once

#include <QRect>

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

}  // namespace melvora
