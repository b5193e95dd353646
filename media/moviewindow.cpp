/*
 * Holds the latest frame and paints it centred on black, scaled to fit with its shape kept;
 * showFrame asks for a repaint only while the window is shown.
 */
#include "media/moviewindow.h"

#include <QPainter>

namespace melvora {

MovieWindow::MovieWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  // Each paint fills the whole rect black first, so Qt need not clear it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

void MovieWindow::showFrame(const QImage& frame) {
  frame_ = frame;
  if (isVisible()) update();
}

void MovieWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (frame_.isNull()) return;
  // Keep the picture's shape; bars fill the rest.
  const QSize fitted = frame_.size().scaled(size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, frame_);
}

}  // namespace melvora
