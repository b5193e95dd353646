#include "media/osdbanner.h"

#include <QStringList>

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
// The smallest the text shrinks to before it takes a second line, and
// that line's distance below the first, as a share of the text's size.
constexpr double kMinShrink = 0.6;
constexpr double kLineSpacing = 1.2;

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

namespace {

// `line` in lines of at most `fits` characters, broken at spaces (a word
// longer than a line anywhere).
QStringList wrapped(const QString& line, qsizetype fits) {
  QStringList lines;
  QString current;
  for (QString word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (!current.isEmpty() && current.size() + 1 + word.size() <= fits) {
      current += QLatin1Char(' ') + word;
      continue;
    }
    if (!current.isEmpty()) lines << current;
    while (word.size() > fits) {
      lines << word.left(fits);
      word = word.mid(fits);
    }
    current = word;
  }
  if (!current.isEmpty()) lines << current;
  return lines;
}

// The two halves of `line` split at the space that makes the longer one
// shortest; empty when it has no space.
QStringList halves(const QString& line) {
  qsizetype best = -1;
  for (qsizetype i = line.indexOf(QLatin1Char(' ')); i >= 0; i = line.indexOf(QLatin1Char(' '), i + 1))
    if (best < 0 || std::max(i, line.size() - i - 1) < std::max(best, line.size() - best - 1)) best = i;
  if (best < 0) return {};
  return {line.left(best), line.mid(best + 1)};
}

}  // namespace

QByteArray bannerAssEvents(const QString& text, const OsdArea& area) {
  const int left = area.marginLeft;
  const int right = area.width - area.marginRight;
  const int bottom = area.height - area.marginBottom;
  const int pictureWidth = right - left;
  const int pictureHeight = bottom - area.marginTop;
  const QString line = text.simplified();
  if (line.isEmpty() || pictureWidth < 16 || pictureHeight < 16) return {};

  const double full = pictureHeight * kTextShare;
  const double room = pictureWidth * kUsableWidth;
  const auto widthOf = [](qsizetype characters, double size) { return double(characters) * size * kCharWidthShare; };
  double size = full;
  QStringList shown{line};
  if (widthOf(line.size(), size) > room) {
    const double shrink = room / widthOf(line.size(), size);
    if (shrink >= kMinShrink) {
      size *= shrink;
    } else {
      // Too long for one line the room can read: two, each as large as the
      // longer of them lets it be, rather than cut what a second line holds.
      shown = halves(line);
      qsizetype longest = shown.isEmpty() ? line.size() : 0;
      for (const QString& half : std::as_const(shown)) longest = std::max(longest, half.size());
      size = full * std::max(kMinShrink, std::min(1.0, room / widthOf(longest, full)));
      const auto fits = std::max<qsizetype>(2, static_cast<qsizetype>(room / (size * kCharWidthShare)));
      if (shown.isEmpty() || longest > fits) {
        shown = wrapped(line, fits);
        if (shown.size() > 2) {
          shown = shown.mid(0, 2);
          shown[1] = shown[1].left(fits - 1).trimmed() + QStringLiteral("\u2026");
        }
      }
    }
  }
  const int fontSize = std::max(8, static_cast<int>(std::lround(size)));
  const int band = static_cast<int>(std::lround(fontSize * (kBandPerText + kLineSpacing * double(shown.size() - 1))));
  const int top = bottom - band;

  const QString bandEvent =
      QStringLiteral("{\\an7\\pos(0,0)\\bord0\\shad0\\1c&H000000&\\1a&H60&\\p1}m %1 %2 l %3 %2 %3 %4 %1 %4{\\p0}")
          .arg(left)
          .arg(top)
          .arg(right)
          .arg(bottom);
  QStringList escaped;
  for (const QString& part : std::as_const(shown)) escaped << escapedAssText(part);
  const QString textEvent = QStringLiteral("{\\an5\\q2\\pos(%1,%2)\\fs%3\\bord0\\shad0\\1c&HFFFFFF&\\1a&H00&}")
                                .arg(left + pictureWidth / 2)
                                .arg(top + band / 2)
                                .arg(fontSize) +
                            escaped.join(QStringLiteral("\\N"));
  return (bandEvent + QLatin1Char('\n') + textEvent).toUtf8();
}

}  // namespace melvora
