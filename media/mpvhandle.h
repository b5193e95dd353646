// The one way this program holds a libmpv engine. An MpvHandle is created
// with the program's settings: nothing from the user's mpv setup, no
// scripts, no network helpers, no keyboard, terminal or on-screen display
// of its own, and a file kept loaded at its end. The player and the
// command-string service add their own settings, then initialise.
//
// libmpv reads and writes numbers only in the C locale; the program sets
// LC_NUMERIC to "C" once at start-up, right after the application object
// (which sets the user's locale), and a handle refuses to start otherwise.
//
// libmpv calls back on its own threads; those callbacks only queue work
// onto the GUI thread (QueuedCall), where every event is handled.
//
// Ending an engine waits for its threads, and a thread reading a stuck
// medium may take long. A handle that ends in the background does that
// wait on a thread of its own; waitForMpvEngines lets the program's end
// wait a bounded time for those still ending.
#pragma once

#include "playback/mediaplayer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
struct mpv_handle;

namespace melvora {

// A call queued onto a QObject's thread from any thread, at most one
// pending at a time: many wakeups before the GUI thread gets to it make
// one call. It must live as long as `receiver` (be part of it), and the
// libmpv callback it serves must be removed before it goes.
class QueuedCall final {
 public:
  QueuedCall(QObject* receiver, std::function<void()> call);
  QueuedCall(const QueuedCall&) = delete;
  QueuedCall& operator=(const QueuedCall&) = delete;

  // Safe from any thread.
  void post();
  // The same, in the shape of a libmpv callback (`context` is the call).
  static void post(void* context);

 private:
  QObject* receiver_;
  std::function<void()> call_;
  std::atomic<bool> queued_{false};
};

class MpvHandle final {
 public:
  // How the engine ends when the handle goes: the player never waits for
  // it (InBackground); the command-string service, which waits for libmpv
  // anyway, ends it before returning (Waiting).
  enum class Ending { InBackground, Waiting };

  explicit MpvHandle(Ending ending);
  ~MpvHandle();
  MpvHandle(const MpvHandle&) = delete;
  MpvHandle& operator=(const MpvHandle&) = delete;

  // False when libmpv could not be created or started.
  bool isValid() const { return mpv_ != nullptr; }
  mpv_handle* get() const { return mpv_; }

  // Before initialize(). An option this build of libmpv lacks is skipped.
  void setOption(const char* name, const char* value);
  // Starts the engine; on failure it is ended and the handle is invalid.
  bool initialize();
  // libmpv's wakeups queue `drain` onto `receiver`'s thread; `receiver`
  // must own this handle. Ending the handle removes the callback first.
  void setWakeup(QObject* receiver, std::function<void()> drain);

 private:
  void end();

  mpv_handle* mpv_ = nullptr;
  Ending ending_;
  std::unique_ptr<QueuedCall> wakeup_;
};

// Waits until every engine ending in the background has ended, at most
// `timeoutMs`; true when none is left.
bool waitForMpvEngines(int timeoutMs);

// The player's volume (0-100, the slider's scale) is an amplitude: 100 is
// the file's own level and 50 half of it (6 dB down). libmpv's volume
// property is cubic (50 there is 18 dB down), so values cross over through
// these two.
double engineVolume(int volume);
int playerVolume(double engineVolume);

// How much of each recorded channel goes to each speaker (1 = as recorded).
struct ChannelMix {
  double leftFromLeft = 1.0;
  double leftFromRight = 0.0;
  double rightFromLeft = 0.0;
  double rightFromRight = 1.0;
};

// The audio filter ("af") that applies `mix`; empty when it changes
// nothing. Any layout (mono, 5.1) is brought to plain stereo first so the
// mix always finds both channels: a failing filter would silence the song.
QString channelMixFilter(const ChannelMix& mix);

// The filter for a balance value: -100 the left recorded channel on both
// speakers, 100 the right one, 0 both as recorded (no filter). Values
// between blend the other channel in linearly; out-of-range values clamp.
QString balanceAudioFilter(int balance);

// The label of the key's filter in the chain, for changing it in place.
// The key goes through FFmpeg's rubberband filter, not the engine's own:
// the engine's own cut high, tone-like sounds by up to 30 dB at key +2 (a
// 2 kHz tone lost 17 dB), so a flute or a synth line vanished with the key.
constexpr const char* kKeyFilterLabel = "key";
constexpr const char* kKeyFilterPitchCommand = "pitch";
// How much a key raises every frequency (2^(semitones/12)).
double keyPitchScale(int semitones);

// The label of the levelling gain's filter, for changing it in place.
constexpr const char* kGainFilterLabel = "gain";
// The filter that plays the sound `gainDb` louder (quieter when negative).
QString gainFilter(double gainDb);
// The gain as the gain filter's change-in-place command takes it.
QByteArray gainCommandValue(double gainDb);

// The whole audio filter chain: the channel choice for `balance`, then the
// levelling gain, then the key. The key's filter is costly even when it
// changes nothing, so it is only in the chain while the key is not the
// original; the gain likewise only while it is not 0 dB. Empty when
// nothing is to change.
QString audioFilterChain(int balance, int semitones, double gainDb = 0.0);

}  // namespace melvora
