// The table cards as they print: the PDF rendered by poppler (pdftoppm) and
// read back as text (pdftotext). Every text is whole on its card, a table is
// named as the room is told it ("Table 12", "Booth A"), and no ink runs over
// a card's edge into the cut lines.
#include "requests/tablecards.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace melvora::requests {
namespace {

const QString kSentence = QStringLiteral("Scan to request songs from your phone");

// Runs a program to its end; false (the failure reported) when it cannot.
bool run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  const QString found = QStandardPaths::findExecutable(program);
  if (found.isEmpty()) {
    ADD_FAILURE() << program.toStdString() << " is not installed (poppler-utils, scripts/deps.sh)";
    return false;
  }
  QProcess process;
  process.start(found, arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return false;
  }
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
  return true;
}

// A word as the PDF places it, in points from the page's top left, whether
// or not it is painted whole.
struct Word {
  int page = 0;
  QString text;
  QRectF box;
};
struct Pages {
  QSizeF size;  // in points
  std::vector<Word> words;
  QString text;  // the words as pdftotext reads them, a card's lines together
};

Pages readPdf(const QString& pdf) {
  Pages pages;
  QString boxes;
  if (!run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}, &boxes)) return pages;
  QXmlStreamReader xml(boxes);
  int page = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const QXmlStreamAttributes a = xml.attributes();
    const auto number = [&](const char* name) { return a.value(QLatin1String(name)).toDouble(); };
    if (xml.name() == QLatin1String("page")) {
      ++page;
      pages.size = QSizeF(number("width"), number("height"));
    } else if (xml.name() == QLatin1String("word")) {
      const QRectF box(QPointF(number("xMin"), number("yMin")), QPointF(number("xMax"), number("yMax")));
      pages.words.push_back({page, xml.readElementText(), box});
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}, &pages.text);
  return pages;
}

// Dark enough to be ink, not the light grey of the cut lines.
bool ink(QRgb pixel) { return qGray(pixel) < 150; }

bool inkIn(const QImage& image, const QRect& area) {
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (ink(image.pixel(x, y))) return true;
  return false;
}

class TableCardsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString file(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

  QTemporaryDir dir;
};

TEST_F(TableCardsTest, EveryTextIsWholeAndNamesItsTableAsTheRoomIsToldIt) {
  const QString link = QStringLiteral("http://192.168.1.20:8080/t/");
  const std::vector<TableCard> cards = {
      {QStringLiteral("12"), link + QStringLiteral("q8Zt0ypLw3VnR2xk4aHsQe")},
      {QStringLiteral("Booth A"), link + QStringLiteral("Xb7cWm1dEf9gHj2kLm3nPq")},
      {QStringLiteral("Bar"), link + QStringLiteral("Rs4tUv5wXy6zAb7cDe8fGh")},
      // Longer than a card is wide at the title's size.
      {QStringLiteral("Terrace Garden by the Window"), link + QStringLiteral("Jk9mNp0qRs1tUv2wXy3zAb")},
      // A long host name: the link wraps on the card.
      {QStringLiteral("7"), QStringLiteral("http://karaoke-night-at-the-harbour-bar.example.lan:18457/t/Cd4eFg5hJk6mNp7qRs8tUv")},
  };
  const QString pdf = file("cards.pdf");
  const CardsWritten written = writeTableCards(pdf, cards);
  ASSERT_TRUE(written.ok) << written.error.toStdString();

  const Pages pages = readPdf(pdf);
  ASSERT_FALSE(pages.words.empty());

  // As text: every card's sentence, name and link whole.
  const QString& text = pages.text;
  // A link wrapped after a hyphen reads as one word broken in two in the
  // text, so it is looked for in the words as placed.
  QString flat;
  for (const Word& word : pages.words) flat += word.text;
  EXPECT_EQ(text.count(kSentence), int(cards.size())) << text.toStdString();
  for (const char* name : {"Table 12", "Booth A", "Bar", "Table 7"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name << " in\n" << text.toStdString();
  EXPECT_TRUE(text.simplified().contains(QStringLiteral("Terrace Garden by the Window"))) << text.toStdString();
  for (const char* wrong : {"Table Booth", "Table Bar", "Table Terrace"})
    EXPECT_FALSE(text.simplified().contains(QString::fromUtf8(wrong))) << "a name is not a number: " << wrong;
  for (const TableCard& card : cards)
    EXPECT_TRUE(flat.contains(card.link)) << card.link.toStdString() << " in\n" << text.toStdString();

  // Every word lies on its card: clear of the page's margin (10 mm) and of a
  // strip of 3 mm on each side of the cut lines through the page's middle.
  const double mm = 72.0 / 25.4;
  const QRectF printable = QRectF(QPointF(0, 0), pages.size).adjusted(10 * mm, 10 * mm, -10 * mm, -10 * mm);
  const QPointF middle = printable.center();
  for (const Word& word : pages.words) {
    const bool inside = printable.contains(word.box);
    const bool clear = (word.box.right() < middle.x() - 3 * mm || word.box.left() > middle.x() + 3 * mm) &&
                       (word.box.bottom() < middle.y() - 3 * mm || word.box.top() > middle.y() + 3 * mm);
    EXPECT_TRUE(inside && clear) << "\"" << word.text.toStdString() << "\" on page " << word.page << " runs over its card: "
                                 << word.box.left() << "," << word.box.top() << " to " << word.box.right() << ","
                                 << word.box.bottom();
  }

  // As printed: each word painted whole (ink at both its ends: text cut off
  // at a box's edge keeps its place but loses its ink), and no ink near a
  // card's edge.
  const int dpi = 100;
  ASSERT_TRUE(run(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"), pdf, file("page")}));
  const QString shots = qEnvironmentVariable("MELVORA_SHOT_DIR");
  const double scale = dpi / 72.0;
  for (int number = 1; number <= 2; ++number) {
    SCOPED_TRACE(number);
    const QImage page = QImage(file("page") + QStringLiteral("-%1.png").arg(number)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    if (!shots.isEmpty()) page.save(shots + QStringLiteral("/table-cards-%1.png").arg(number));
    for (const Word& word : pages.words) {
      if (word.page != number) continue;
      const QRect box(QPoint(int(word.box.left() * scale), int(word.box.top() * scale)),
                      QPoint(int(word.box.right() * scale), int(word.box.bottom() * scale)));
      const int end = std::max(2, box.width() / 5);
      EXPECT_TRUE(inkIn(page, QRect(box.left(), box.top(), end, box.height())) &&
                  inkIn(page, QRect(box.right() - end + 1, box.top(), end, box.height())))
          << "\"" << word.text.toStdString() << "\" is not printed whole";
    }
    int inked = 0;
    int stray = 0;
    const QRect card = QRectF(printable.topLeft() * scale, printable.bottomRight() * scale).toRect();
    const QPoint cut = (middle * scale).toPoint();
    const int strip = int(3 * mm * scale);
    for (int y = 0; y < page.height(); ++y) {
      for (int x = 0; x < page.width(); ++x) {
        if (!ink(page.pixel(x, y))) continue;
        ++inked;
        if (!card.contains(x, y) || std::abs(x - cut.x()) <= strip || std::abs(y - cut.y()) <= strip) {
          if (stray == 0) ADD_FAILURE() << "ink at " << x << "," << y;
          ++stray;
        }
      }
    }
    EXPECT_GT(inked, 10000) << "the cards are printed";
    EXPECT_EQ(stray, 0);
  }
}

}  // namespace
}  // namespace melvora::requests
