#include "app/timetext.h"

#include "common/textrules.h"

#include <cmath>

namespace melvora::app {

namespace {

// Beyond 2^53 a double no longer holds whole numbers exactly, and far
// beyond it a cast to an integer would overflow.
constexpr double kLimit = 9007199254740992.0;

std::optional<long long> checked(double whole) {
  if (!std::isfinite(whole) || std::fabs(whole) > kLimit) return std::nullopt;
  return static_cast<long long>(whole);
}

}  // namespace

std::optional<long long> roundedSeconds(double seconds) { return checked(roundHalfEven(seconds)); }
std::optional<long long> floorSeconds(double seconds) { return checked(std::floor(seconds)); }

TimeReading readTime(IMediaPlayer& player) {
  TimeReading reading;
  reading.positionSeconds = roundedSeconds(player.currentPosition());
  if (!reading.positionSeconds) return reading;
  const std::optional<double> length = player.duration();
  if (!length) return reading;
  const std::optional<long long> whole = floorSeconds(*length);
  if (!whole) return reading;
  reading.caption = decimalText(*reading.positionSeconds) + QStringLiteral("Sec - ") + decimalText(*whole) +
                    QStringLiteral("Sec");
  return reading;
}

}  // namespace melvora::app
