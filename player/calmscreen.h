// What the singers' screen shows between songs in full screen instead of
// the last frame, frozen: a dark, quiet picture with the program's name,
// who is up next ("Next: Table 7 · Bravo Song") and, under it, one short
// line of the host's (the request page's address for walk-in guests).
// A native window of its own, so it lies over the picture's native window.
#pragma once

#include "playback/playerhost.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace melvora {

// "Next: Table 7 · Bravo Song" (as the banner words it), "" with nobody next.
QString calmScreenNextLine(const std::optional<BannerSong>& next);

class CalmScreen final : public QWidget {
  Q_OBJECT

 public:
  explicit CalmScreen(QWidget* parent = nullptr);

  void setNextLine(const QString& line);
  void setWalkInLine(const QString& line);
  QString nextLine() const { return next_; }
  QString walkInLine() const { return walkIn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString next_;
  QString walkIn_;
};

}  // namespace melvora
