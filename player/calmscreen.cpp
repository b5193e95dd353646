#include "player/calmscreen.h"

#include "common/appinfo.h"
#include "player/songbanner.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace melvora {

namespace {

const QColor kBackground(12, 14, 22);
const QColor kTitle(236, 238, 245);
const QColor kNext(255, 214, 120);
const QColor kWalkIn(150, 158, 178);

}  // namespace

QString calmScreenNextLine(const std::optional<BannerSong>& next) {
  if (!next) return {};
  return QStringLiteral("Next: ") + bannerLine(*next);
}

CalmScreen::CalmScreen(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void CalmScreen::setNextLine(const QString& line) {
  if (line == next_) return;
  next_ = line;
  update();
}

void CalmScreen::setWalkInLine(const QString& line) {
  if (line == walkIn_) return;
  walkIn_ = line;
  update();
}

void CalmScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Sizes follow the screen, so the lines read the same on any TV.
  const int unit = std::max(8, std::min(width(), height() * 16 / 9) / 40);
  const auto draw = [&](const QString& text, int pixelSize, bool bold, const QColor& colour, int centreY) {
    if (text.isEmpty()) return;
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter.setFont(font);
    painter.setPen(colour);
    const QRect line(0, centreY - pixelSize, width(), pixelSize * 2);
    painter.drawText(line, Qt::AlignCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, width() * 9 / 10));
  };
  const int middle = height() / 2;
  draw(appTitle(), unit * 3, true, kTitle, middle - unit * 3);
  draw(next_, unit * 2, false, kNext, middle + unit);
  draw(walkIn_, unit, false, kWalkIn, middle + unit * 4);
}

}  // namespace melvora
