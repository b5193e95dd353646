// What the singers' screen shows between songs in full screen instead of
// the last frame, frozen: a dark, quiet picture with the program's name,
// who is up next ("Next: Table 7 · Bravo Song") and, under it, one short
// line of the host's (the request page's address for walk-in guests). A
// long title wraps rather than being cut: the TV has the room.
// A native window of its own, so it lies over the picture's native window.
#pragma once

#include "common/textfit.h"
#include "playback/playerhost.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace melvora {

// "Next: Table 7 · Bravo Song" (as the banner words it), "" with nobody next.
QString calmScreenNextLine(const std::optional<BannerSong>& next);

// Where the calm screen's texts go on a screen of `size`: each as large as
// its share of the screen, wrapped onto a second line before it is made
// smaller, cut only when even the smallest size cannot hold it; the three
// together centred. `font` is the family they are painted in.
struct CalmLayout {
  FittedText title;
  FittedText next;
  FittedText walkIn;
  QRectF titleBox;
  QRectF nextBox;
  QRectF walkInBox;
};
CalmLayout calmScreenLayout(QSize size, const QString& next, const QString& walkIn, const QFont& font,
                            const QPaintDevice* device = nullptr);

class CalmScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit CalmScreen(QWidget* parent = nullptr);

  void setNextLine(const QString& line);
  void setWalkInLine(const QString& line);
  QString nextLine() const { return next_; }
  QString walkInLine() const { return walkIn_; }
  // The texts as they are painted at the screen's present size.
  CalmLayout laidOut() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString next_;
  QString walkIn_;
};

}  // namespace melvora
