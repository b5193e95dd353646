/*
 * Picks the screen the player goes full screen on, and labels a screen for a menu.
 */
#include "player/screenchoice.h"

namespace melvora {

int fullScreenTarget(const std::vector<ScreenInfo>& screens, const QString& chosen, int mainIndex, int playerIndex) {
  const int count = static_cast<int>(screens.size());
  if (count == 0) return -1;
  if (!chosen.isEmpty()) {
    for (int i = 0; i < count; ++i)
      if (screens[static_cast<size_t>(i)].name == chosen) return i;
  }
  // No saved name matched: with two or more screens the biggest one other than the main screen
  // wins. Screens of 1920×1080, 3840×2160 and 1280×720 with main 0 give 1.
  if (count >= 2) {
    int best = -1;
    qint64 bestArea = -1;
    for (int i = 0; i < count; ++i) {
      if (i == mainIndex) continue;
      const QRect& g = screens[static_cast<size_t>(i)].geometry;
      const qint64 area = static_cast<qint64>(g.width()) * g.height();
      // The first of equally big screens, so the choice stays put.
      if (area > bestArea) {
        best = i;
        bestArea = area;
      }
    }
    return best;
  }
  // One screen: the player's own index when it is in range, otherwise 0.
  return playerIndex >= 0 && playerIndex < count ? playerIndex : 0;
}

QString screenMenuText(const ScreenInfo& screen) {
  return QStringLiteral("%1 (%2 \u00d7 %3)").arg(screen.name).arg(screen.geometry.width()).arg(screen.geometry.height());
}

}  // namespace melvora
