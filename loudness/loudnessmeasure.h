// What measuring a song's sound gives: the value the levelling rule, the
// scanner and its cache pass around.
#pragma once

#include <QMetaType>

namespace melvora {

// Quieter than this counts as this: it is the absolute gate of an EBU R128
// measure, below which nothing is counted (a silent song measures this).
inline constexpr double kLoudnessFloorLufs = -70.0;
// The true peak of digital silence, kept finite (below any 24-bit sample).
inline constexpr double kTruePeakFloorDbtp = -150.0;

struct LoudnessMeasure {
  double integratedLufs = kLoudnessFloorLufs;  // EBU R128 integrated loudness, >= kLoudnessFloorLufs
  double truePeakDbtp = kTruePeakFloorDbtp;    // highest true peak of any channel, >= kTruePeakFloorDbtp
  double seconds = 0.0;                        // the length of sound measured

  friend bool operator==(const LoudnessMeasure&, const LoudnessMeasure&) = default;
};

}  // namespace melvora

Q_DECLARE_METATYPE(melvora::LoudnessMeasure)
