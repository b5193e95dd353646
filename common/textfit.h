// A text fitted to a box, for what is painted rather than laid out by a
// widget (the TV between songs, the table cards): the largest pixel size,
// from the font's own down to a smallest, at which the text wraps (at
// spaces; a word wider than the box anywhere) into lines that fit the box's
// width and, together, its height. Measured with Qt's text layout for the
// device it is painted on, so a PDF's metrics hold in the PDF and a
// screen's on the screen. Only when even the smallest size cannot hold it
// is it cut, its last line ending in "…".
//
// Qt Gui; any thread (fonts are thread-safe since Qt 6).
#pragma once

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;
class QPaintDevice;

namespace melvora {

struct FittedText {
  QFont font;             // at the size chosen
  QStringList lines;      // as they are painted, one below the other
  qreal lineSpacing = 0;  // from one line's top to the next's
  qreal height = 0;       // of the lines together
  qreal width = 0;        // of the widest line
  bool whole = true;      // false: cut, the last line elided

  bool isEmpty() const { return lines.isEmpty(); }
};

// `text` (its runs of blanks and line breaks read as one space) in `font`,
// whose pixel size is the largest wanted, shrunk no further than
// `smallestPixelSize`, for `box` on `device` (none: the screen's).
FittedText fitText(const QString& text, const QFont& font, QSizeF box, int smallestPixelSize,
                   const QPaintDevice* device = nullptr);

// Paints `fitted` in `box`, each line centred, the lines together centred
// top to bottom, in the painter's pen.
void drawFitted(QPainter& painter, const QRectF& box, const FittedText& fitted);

}  // namespace melvora
