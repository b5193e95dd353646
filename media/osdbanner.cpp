#include "media/osdbanner.h"

#include <algorithm>
#include <cmath>

namespace melvora {

namespace {

// Text height as a share of the picture's, and the band around it.
constexpr double kTextShare = 1.0 / 18.0;
constexpr double kBandPerText = 1.5;
// A rough width of a character of the overlay's sans-serif font, as a share
// of its size, to keep a long title on one line.
constexpr double kCharWidthShare = 0.55;
constexpr double kUsableWidth = 0.94;
// The smallest the text shrinks to before it is cut short.
constexpr double kMinShrink = 0.6;

}  // namespace

QString escapedAssText(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    if (c == QLatin1Char('\\')) {
      // A word joiner after it keeps it from starting an override ("\N").
      out += QStringLiteral("\\\u2060");
    } else if (c == QLatin1Char('{')) {
      out += QStringLiteral("\\{");
    } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) {
      out += QLatin1Char(' ');
    } else {
      out += c;
    }
  }
  return out;
}

QByteArray bannerAssEvents(const QString& text, const OsdArea& area) {
  const int left = area.marginLeft;
  const int right = area.width - area.marginRight;
  const int bottom = area.height - area.marginBottom;
  const int pictureWidth = right - left;
  const int pictureHeight = bottom - area.marginTop;
  const QString line = text.simplified();
  if (line.isEmpty() || pictureWidth < 16 || pictureHeight < 16) return {};

  double size = pictureHeight * kTextShare;
  const double room = pictureWidth * kUsableWidth;
  QString shown = line;
  const double wanted = static_cast<double>(line.size()) * size * kCharWidthShare;
  if (wanted > room) {
    const double shrink = std::max(kMinShrink, room / wanted);
    size *= shrink;
    const auto fits = static_cast<qsizetype>(room / (size * kCharWidthShare));
    if (line.size() > fits && fits > 1) shown = line.left(fits - 1).trimmed() + QStringLiteral("\u2026");
  }
  const int fontSize = std::max(8, static_cast<int>(std::lround(size)));
  const int band = static_cast<int>(std::lround(fontSize * kBandPerText));
  const int top = bottom - band;

  const QString bandEvent =
      QStringLiteral("{\\an7\\pos(0,0)\\bord0\\shad0\\1c&H000000&\\1a&H60&\\p1}m %1 %2 l %3 %2 %3 %4 %1 %4{\\p0}")
          .arg(left)
          .arg(top)
          .arg(right)
          .arg(bottom);
  const QString textEvent = QStringLiteral("{\\an5\\q2\\pos(%1,%2)\\fs%3\\bord0\\shad0\\1c&HFFFFFF&\\1a&H00&}")
                                .arg(left + pictureWidth / 2)
                                .arg(top + band / 2)
                                .arg(fontSize) +
                            escapedAssText(shown);
  return (bandEvent + QLatin1Char('\n') + textEvent).toUtf8();
}

}  // namespace melvora
