// The gain rule of even loudness: how many dB a song plays louder or
// quieter so that every song sounds as loud as the one before.
//
//   gain = min(target - integrated loudness,   brings the song to the target
//              ceiling - true peak,            keeps its true peak below the ceiling
//              +12 dB)                         never lifts a quiet song further
//
// The gain may be negative (a loud master plays quieter); the ceiling also
// applies to a song whose own peak is already above it. A song not measured
// (nothing known, or figures that are no numbers) plays at 0 dB, as without
// levelling. Break music is levelled by the same rule to a target 6 LU below
// the songs', so it fills the room without competing with the singers.
//
// Plain functions, no state: the player calls them with what the scanner
// measured.
#pragma once

#include "loudness/loudnessmeasure.h"

#include <optional>

namespace melvora {

inline constexpr double kSongTargetLufs = -16.0;
inline constexpr double kTruePeakCeilingDbtp = -1.0;
inline constexpr double kMaxLevellingGainDb = 12.0;
inline constexpr double kBreakMusicBelowSongsLu = 6.0;

// The gain in dB that brings `measure` to `targetLufs` under the rule above.
double levellingGainDb(const std::optional<LoudnessMeasure>& measure, double targetLufs = kSongTargetLufs);

// The same for break music, to `songTargetLufs` less kBreakMusicBelowSongsLu.
double breakMusicGainDb(const std::optional<LoudnessMeasure>& measure, double songTargetLufs = kSongTargetLufs);

}  // namespace melvora
