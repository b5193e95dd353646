// What plays the break music, as the break music's logic drives it: a list
// of tracks played in turn, heard or not through volume ramps. No engine
// here; media/breakmusicplayer.h is the real one.
#pragma once

#include <QByteArray>
#include <QList>

namespace melvora {

class IBreakMusicOutput {
 public:
  virtual ~IBreakMusicOutput() = default;
  // The tracks to play in this order (paths as bytes), round and round.
  // Silences what plays and forgets where it was; an empty list plays
  // nothing.
  virtual void setTracks(const QList<QByteArray>& tracks) = 0;
  // The next fade in, with nothing loaded, begins with track `index` at
  // `seconds` into it rather than at the first track's start (where the
  // music was before a restart).
  virtual void startFrom(int index, double seconds) = 0;
  // The track playing or paused (an index into the list, -1 for none) and
  // its position in seconds.
  virtual int trackIndex() const = 0;
  virtual double position() const = 0;
  // Plays on from where it paused (the first track the first time), its
  // level rising from where it is to full over `seconds`.
  virtual void fadeIn(double seconds) = 0;
  // Its level falls to nothing over `seconds`, then it pauses where it is.
  virtual void fadeOut(double seconds) = 0;
  // The host's volume for the music, 0-100 (an amplitude, as the player's).
  virtual void setVolume(int volume) = 0;
};

}  // namespace melvora
