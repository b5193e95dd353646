// The operations the main window performs on the player window's media
// component, and nothing more. One real implementation over libmpv, one
// recording fake for tests.
//
// Behaviour callers rely on:
//  - setURL opens the media and starts it (autoStart); "" closes it;
//  - stop rewinds to the start and keeps the media current, so its duration
//    stays readable; play after stop starts from the beginning;
//  - pause is not a toggle; play resumes;
//  - balance -100 / 0 / 100: only the left / both / only the right recorded
//    channel is heard, on both speakers;
//  - duration() is empty when there is no current media, also while a file
//    is still loading;
//  - close stops and releases the media so that no file is held open: the
//    player has no media when close returns, and the file is let go of
//    very soon after;
//  - currentURL is the media last set and not closed since ("" when none),
//    answered without asking the media engine;
//  - an unplayable file plays nothing and shows nothing;
//  - no operation waits for the media: a stuck medium never holds up the
//    caller.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace melvora {

// The singer's key: semitones up (+) or down (-) from the recording, at the
// same tempo.
inline constexpr int kMinKey = -6;
inline constexpr int kMaxKey = 6;

// The song's tempo in percent of the recording's, in steps, the pitch kept.
inline constexpr int kMinTempo = 80;
inline constexpr int kMaxTempo = 120;
inline constexpr int kTempoStep = 5;

class IMediaPlayer {
 public:
  virtual ~IMediaPlayer() = default;

  virtual void setURL(const QString& url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  virtual void setBalance(int balance) = 0;
  // Play position in seconds, with fraction; 0 without media.
  virtual double currentPosition() = 0;
  // Length of the current media in seconds; empty when there is none.
  virtual std::optional<double> duration() = 0;
  virtual void close() = 0;
  virtual QString currentURL() const = 0;
};

}  // namespace melvora
