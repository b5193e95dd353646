/*
 * Fits text into a box at the largest pixel size, between a smallest and the font's own, at which
 * the text wrapped to the box width is neither wider nor taller than the box, found by a binary
 * search over sizes with layOut. When even the smallest is too big, the lines that fit are kept
 * and the last is elided. drawFitted then draws the lines centred in the box.
 */
#include "common/textfit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace melvora {

namespace {

struct Laid {
  FittedText text;
  std::vector<int> starts;  // where each line begins in the text
};

// Breaks inside a word only when it does not fit on a line; width is the widest natural line,
// height is every line spacing but the last plus one full line height.
Laid layOut(const QString& text, QFont font, int pixelSize, qreal width, const QPaintDevice* device) {
  font.setPixelSize(pixelSize);
  Laid laid;
  laid.text.font = font;
  QTextLayout layout(text, font, device);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  qreal tallest = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    laid.starts.push_back(line.textStart());
    laid.text.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    laid.text.width = std::max(laid.text.width, line.naturalTextWidth());
    tallest = std::max(tallest, line.height());
  }
  layout.endLayout();
  const QFontMetricsF metrics(font, device);
  // A character from a fallback font may make a line taller than the font's.
  laid.text.lineSpacing = std::max(metrics.lineSpacing(), tallest);
  const qsizetype count = laid.text.lines.size();
  // For example 3 lines with spacing 20 and height 18 give 2 * 20 + 18 = 58.
  if (count > 0) laid.text.height = qreal(count - 1) * laid.text.lineSpacing + std::max(metrics.height(), tallest);
  return laid;
}

bool fits(const FittedText& text, QSizeF box) { return text.width <= box.width() && text.height <= box.height(); }

}  // namespace

FittedText fitText(const QString& text, const QFont& font, QSizeF box, int smallestPixelSize, const QPaintDevice* device) {
  const QString simple = text.simplified();
  // Sizes below 1 become 1; a font with a smaller pixel size, or none, starts at the smallest.
  const int smallest = std::max(1, smallestPixelSize);
  const int largest = std::max(smallest, font.pixelSize());
  // Empty or all-blank text, or a box with no area, gives no lines but still the font at the size
  // asked.
  if (simple.isEmpty() || box.width() <= 0 || box.height() <= 0) {
    FittedText none;
    none.font = font;
    none.font.setPixelSize(largest);
    return none;
  }
  Laid best = layOut(simple, font, largest, box.width(), device);
  if (fits(best.text, box)) return std::move(best.text);

  // The largest size that fits, between the smallest and the one asked for.
  int low = smallest;
  int high = largest - 1;
  Laid found;
  bool any = false;
  // A size that fits moves the search up, one that does not moves it down, so found ends as the
  // largest that fit; for 10..23 it tries 16, then 20 if that fit or 12 if not.
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    Laid tried = layOut(simple, font, middle, box.width(), device);
    if (fits(tried.text, box)) {
      found = std::move(tried);
      any = true;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (any) return std::move(found.text);

  // Not even the smallest holds it: as many lines as the box takes, the last
  // one carrying the rest, cut.
  Laid cut = layOut(simple, font, smallest, box.width(), device);
  FittedText& out = cut.text;
  const QFontMetricsF metrics(out.font, device);
  // One full line height plus as many line spacings as the rest of the box holds, at least one
  // line; a box 50 high with height 18 and spacing 20 gives (50 - 18) / 20 = 1.6, so 1 + 1 = 2
  // lines.
  const qsizetype room =
      std::max<qsizetype>(1, qsizetype((box.height() - metrics.height()) / out.lineSpacing) + 1);
  const qsizetype kept = std::min(room, out.lines.size());
  out.lines = out.lines.mid(0, kept);
  // The last kept line takes all the text from its own start on, elided at the right to the box
  // width.
  out.lines.last() = metrics.elidedText(simple.mid(cut.starts[std::size_t(kept - 1)]).trimmed(), Qt::ElideRight, box.width());
  out.height = qreal(kept - 1) * out.lineSpacing + metrics.height();
  // The width is measured again because the elided last line differs from the one laid out.
  out.width = 0;
  for (const QString& line : std::as_const(out.lines)) out.width = std::max(out.width, metrics.horizontalAdvance(line));
  out.whole = false;
  return out;
}

void drawFitted(QPainter& painter, const QRectF& box, const FittedText& fitted) {
  if (fitted.isEmpty()) return;
  painter.save();
  painter.setFont(fitted.font);
  // The block is centred vertically; each line is centred across the box in a strip one line
  // spacing high and not clipped.
  qreal top = box.top() + (box.height() - fitted.height) / 2;
  for (const QString& line : fitted.lines) {
    painter.drawText(QRectF(box.left(), top, box.width(), fitted.lineSpacing),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, line);
    top += fitted.lineSpacing;
  }
  painter.restore();
}

}  // namespace melvora
