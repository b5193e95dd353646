// Which screen the singers' full-screen picture goes to. A venue's TV is
// usually the biggest screen that is not the operator's, so that is the
// default until the operator picks one by name; a remembered screen that is
// no longer connected falls back to the default.
#pragma once

#include <QRect>
#include <QString>

#include <vector>

namespace melvora {

struct ScreenInfo {
  QString name;
  QRect geometry;
};

// Index into `screens` of the full-screen target; -1 only when `screens` is
// empty. `chosen` is the name the operator picked (empty: none yet),
// `mainIndex` the screen of the main window and `playerIndex` the player
// window's own (-1 when unknown).
int fullScreenTarget(const std::vector<ScreenInfo>& screens, const QString& chosen, int mainIndex, int playerIndex);

// How a screen is listed in the player's "Screen" menu: "HDMI-1 (1920 × 1080)".
QString screenMenuText(const ScreenInfo& screen);

}  // namespace melvora
