// What the screen shows where a widget is, read back from the display: the
// picture is a native window drawn by GL, which QWidget::grab cannot see.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace melvora::test {

// `area` in the widget's own coordinates.
inline QImage onScreen(const QWidget& widget, const QRect& area) {
  QScreen* screen = widget.screen();
  const QPoint at = widget.mapToGlobal(area.topLeft()) - screen->geometry().topLeft();
  return screen->grabWindow(0, at.x(), at.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace melvora::test
