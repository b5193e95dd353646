// The one-second time display under "Current Song Time": the play
// position rounded to whole seconds (a half to the even neighbour) and the
// length of the media with its fraction dropped, as "74Sec - 245Sec".
#pragma once

#include "playback/mediaplayer.h"

#include <QString>

#include <optional>

namespace melvora::app {

struct TimeReading {
  // Empty when the player reports no usable position (then the tick
  // changes nothing).
  std::optional<long long> positionSeconds;
  // The new caption; empty when there is no current media (the display
  // keeps its text).
  std::optional<QString> caption;
};

TimeReading readTime(IMediaPlayer& player);

// Whole seconds of a reading, or empty when it is not a finite number in
// the range a 64-bit count of seconds holds exactly.
std::optional<long long> roundedSeconds(double seconds);
std::optional<long long> floorSeconds(double seconds);

}  // namespace melvora::app
