// Player settings for tests and benchmarks that need no sound device: the
// sound goes nowhere, and without a window the picture goes nowhere too.
#pragma once

#include "media/mpvplayer.h"

namespace melvora::test {

enum class Picture { Drawn, None };

inline MpvPlayer::Options quietPlayer(Picture picture = Picture::Drawn) {
  MpvPlayer::Options options;
  options.audioOutput = QStringLiteral("null");
  if (picture == Picture::None) options.videoOutput = QStringLiteral("null");
  return options;
}

}  // namespace melvora::test
