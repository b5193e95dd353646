// A painted text fitted to its box: as large as the box lets it be, wrapped
// at spaces before it shrinks below what was asked, cut only when the
// smallest size cannot hold it; measured as Qt lays the text out.
#include "common/textfit.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace melvora {
namespace {

QFont font(int pixels) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(pixels);
  return f;
}

TEST(TextFit, LargestSizeThatHoldsTheTextElseCutAtTheSmallest) {
  const QString sentence = QStringLiteral("Scan to request songs from your phone");
  const qreal oneLine = QFontMetricsF(font(40)).horizontalAdvance(sentence);
  struct Case {
    const char* name;
    QSizeF box;
    int smallest;
    qsizetype lines;
    bool shrunk;
    bool whole;
  };
  const Case cases[] = {
      {"room to spare", {oneLine + 10, 200}, 10, 1, false, true},
      {"wraps at the size asked for", {oneLine * 0.6, 200}, 10, 2, false, true},
      {"one line high: shrinks", {oneLine * 0.6, 50}, 10, 1, true, true},
      {"too small even at the smallest", {oneLine * 0.2, 30}, 20, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FittedText fitted = fitText(sentence, font(40), c.box, c.smallest);
    EXPECT_EQ(fitted.lines.size(), c.lines) << fitted.lines.join(u'|').toStdString();
    EXPECT_EQ(fitted.font.pixelSize() < 40, c.shrunk) << fitted.font.pixelSize();
    EXPECT_GE(fitted.font.pixelSize(), c.smallest);
    EXPECT_EQ(fitted.whole, c.whole);
    EXPECT_LE(fitted.width, c.box.width());
    if (fitted.whole) {
      EXPECT_EQ(fitted.lines.join(u' '), sentence);
      EXPECT_LE(fitted.height, c.box.height());
    } else {
      EXPECT_TRUE(fitted.lines.last().endsWith(QChar(0x2026))) << fitted.lines.last().toStdString();
    }
    // A size larger by one would not have held it.
    if (c.shrunk && c.whole) {
      const QFontMetricsF larger(font(fitted.font.pixelSize() + 1));
      EXPECT_GT(larger.horizontalAdvance(sentence), c.box.width());
    }
  }
  EXPECT_TRUE(fitText(QStringLiteral(" \n "), font(40), {100, 100}, 10).isEmpty());
  // A word wider than the box is broken, not run over the edge.
  const FittedText word = fitText(QString(20, u'W'), font(40), {200, 400}, 40);
  EXPECT_GT(word.lines.size(), 1);
  EXPECT_TRUE(word.whole);
  EXPECT_LE(word.width, 200);
}

// What is painted stays in the box.
TEST(TextFit, PaintedInsideItsBox) {
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QRectF box(100, 50, 200, 100);
  {
    QPainter painter(&image);
    painter.setPen(Qt::black);
    drawFitted(painter, box, fitText(QStringLiteral("Next: Table 7 \u00b7 Whitney Houston \u2013 I Wanna Dance With Somebody"),
                                     font(60), box.size(), 8, &image));
  }
  int inside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(x, y)) << x << "," << y;
        if (!box.contains(x, y)) return;
        ++inside;
      }
  EXPECT_GT(inside, 500);
}

}  // namespace
}  // namespace melvora
