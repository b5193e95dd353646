// The gain rule: to the target, under the peak ceiling, never above +12 dB,
// 0 dB for what was not measured; break music 6 LU below the songs.
#include "loudness/levelling.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace melvora {
namespace {

// A NaN stands for a figure the meter could not give; the tests below put it in the loudness, the
// peak and the target in turn.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Levelling, GainForASong) {
  struct Case {
    const char* name;
    double lufs;
    double peak;
    double target;
    double gain;
  };
  // The figures fit a peak ceiling of -1 dBTP. A -26 LUFS song needs +10 dB to reach -16, but its
  // -5 dBTP peak allows only +4. A song already at the target but peaking at +0.5 is pulled down
  // by 1.5.
  const Case cases[] = {
      {"at the target already", -16.0, -3.0, -16.0, 0.0},
      {"a loud master comes down", -8.0, 1.5, -16.0, -8.0},
      {"a quiet song comes up", -22.0, -12.0, -16.0, 6.0},
      {"lifted only as far as the ceiling", -26.0, -5.0, -16.0, 4.0},
      {"a peak over the ceiling brings even a song at the target down", -16.0, 0.5, -16.0, -1.5},
      {"never more than +12 dB", -40.0, -30.0, -16.0, 12.0},
      {"silence is not lifted without end", kLoudnessFloorLufs, kTruePeakFloorDbtp, -16.0, 12.0},
      {"another target", -20.0, -10.0, -23.0, -3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(levellingGainDb(LoudnessMeasure{c.lufs, c.peak, 180.0}, c.target), c.gain);
  }
  // With no target given, the rule aims at -16 LUFS, so -22 LUFS gets +6.
  EXPECT_DOUBLE_EQ(levellingGainDb(LoudnessMeasure{-22.0, -12.0, 180.0}), 6.0) << "−16 LUFS unless told";
}

TEST(Levelling, WhatWasNotMeasuredPlaysAsItIs) {
  EXPECT_EQ(levellingGainDb(std::nullopt), 0.0);
  EXPECT_EQ(breakMusicGainDb(std::nullopt), 0.0);
  // These compare exactly, not near: a NaN loudness, peak or target must give a gain of plain
  // zero, not NaN.
  EXPECT_EQ(levellingGainDb(LoudnessMeasure{kNaN, -3.0, 1.0}), 0.0);
  EXPECT_EQ(levellingGainDb(LoudnessMeasure{-20.0, kNaN, 1.0}), 0.0);
  EXPECT_EQ(levellingGainDb(LoudnessMeasure{-20.0, -3.0, 1.0}, kNaN), 0.0);
}

TEST(Levelling, BreakMusicSitsSixLuBelowTheSongs) {
  struct Case {
    double lufs;
    double peak;
    double songTarget;
    double gain;
  };
  // Break music aims 6 LU under the song target. -30 LUFS at a -16 target aims at -22 for +8, and
  // a -4 dBTP peak cuts that to +3.
  const Case cases[] = {
      {-16.0, -3.0, -16.0, -6.0},
      {-10.0, 0.0, -16.0, -12.0},
      {-30.0, -20.0, -16.0, 8.0},
      {-30.0, -4.0, -16.0, 3.0},   // the ceiling still holds
      {-50.0, -40.0, -16.0, 12.0}, // so does the limit
      {-20.0, -6.0, -23.0, -9.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lufs);
    const LoudnessMeasure measure{c.lufs, c.peak, 200.0};
    EXPECT_DOUBLE_EQ(breakMusicGainDb(measure, c.songTarget), c.gain);
    // Checking against the song rule at the target minus 6 ties the two rules together as well as
    // to the numbers.
    EXPECT_DOUBLE_EQ(breakMusicGainDb(measure, c.songTarget), levellingGainDb(measure, c.songTarget - 6.0));
  }
}

}  // namespace
}  // namespace melvora
