/*
 * Computes the levelling gain as the smallest of three limits; break music reuses it with a
 * lowered target.
 */
#include "loudness/levelling.h"

#include <algorithm>
#include <cmath>

namespace melvora {

double levellingGainDb(const std::optional<LoudnessMeasure>& measure, double targetLufs) {
  if (!measure || !std::isfinite(measure->integratedLufs) || !std::isfinite(measure->truePeakDbtp) ||
      !std::isfinite(targetLufs))
    return 0.0;
  // Example: integrated -22, peak -4 gives min(6, 3, 12) = 3 dB.
  return std::min({targetLufs - measure->integratedLufs, kTruePeakCeilingDbtp - measure->truePeakDbtp,
                   kMaxLevellingGainDb});
}

double breakMusicGainDb(const std::optional<LoudnessMeasure>& measure, double songTargetLufs) {
  return levellingGainDb(measure, songTargetLufs - kBreakMusicBelowSongsLu);
}

}  // namespace melvora
