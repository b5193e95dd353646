/*
 * Lays out and paints the between-songs screen: the program's title, the next-singer line and the
 * host's walk-in line, each fitted to the screen and stacked around its middle. The setters store
 * a line and repaint only when it changed. paintEvent asks calmScreenLayout for sizes and boxes at
 * the widget's present size on every paint, so a resize needs no extra step.
 */
#include "player/calmscreen.h"

#include "common/appinfo.h"
#include "player/songbanner.h"

#include <QFont>
#include <QFontMetricsF>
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
  // paintEvent fills every pixel with the background, so Qt need not clear the widget first.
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

CalmLayout calmScreenLayout(QSize size, const QString& next, const QString& walkIn, const QFont& font,
                            const QPaintDevice* device) {
  CalmLayout out;
  // Sizes follow the screen, so the lines read the same on any TV.
  const int unit = std::max(8, std::min(size.width(), size.height() * 16 / 9) / 40);
  const qreal width = size.width() * 0.9;
  const auto fit = [&](const QString& text, int pixels, bool bold, int lines, int smallest) {
    QFont sized = font;
    sized.setPixelSize(pixels);
    sized.setBold(bold);
    // Room for `lines` lines at the size wanted; a smaller size may take more.
    const qreal height = lines * QFontMetricsF(sized, device).lineSpacing();
    return fitText(text, sized, QSizeF(width, height), std::max(8, smallest), device);
  };
  out.title = fit(appTitle(), unit * 3, true, 1, unit * 3 / 2);
  // A name a little too long stays on one line, a little smaller, rather
  // than leave a word alone on a second.
  out.next = fit(next, unit * 2, false, 1, unit * 2 * 4 / 5);
  // Only when one line, shrunk as far as four fifths, cannot hold the whole text does it get two
  // lines and may shrink down to one unit.
  if (!out.next.whole) out.next = fit(next, unit * 2, false, 2, unit);
  out.walkIn = fit(walkIn, unit, false, 2, unit / 2);

  const qreal gap = unit;
  qreal total = out.title.height;
  // Gaps are counted only before texts that are not empty, so a missing next or walk-in line
  // leaves the rest centred without a hole.
  for (const FittedText* below : {&out.next, &out.walkIn})
    if (!below->isEmpty()) total += gap + below->height;
  qreal top = (size.height() - total) / 2;
  const qreal left = (size.width() - width) / 2;
  const auto place = [&](const FittedText& text) {
    const QRectF box(left, top, width, text.height);
    // An empty text still gets a box at the current top but moves nothing below it down.
    if (!text.isEmpty()) top += text.height + gap;
    return box;
  };
  out.titleBox = place(out.title);
  out.nextBox = place(out.next);
  out.walkInBox = place(out.walkIn);
  return out;
}

CalmLayout CalmScreen::laidOut() const { return calmScreenLayout(size(), next_, walkIn_, font(), this); }

void CalmScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const CalmLayout layout = laidOut();
  painter.setPen(kTitle);
  drawFitted(painter, layout.titleBox, layout.title);
  painter.setPen(kNext);
  drawFitted(painter, layout.nextBox, layout.next);
  painter.setPen(kWalkIn);
  drawFitted(painter, layout.walkInBox, layout.walkIn);
}

}  // namespace melvora
