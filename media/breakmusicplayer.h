// The break music's engine: a libmpv handle of its own, sound only (no
// picture is decoded, no window), playing a list of tracks one after the
// other and round again, each levelled by the gain it is given.
//
// Fades are volume ramps inside the engine's sound filters, timed by the
// sound's own clock: a fade swaps in a new ramp filter (a lavfi volume
// filter whose level is an expression of the time since it started), so
// nothing on the GUI thread steps the level. The engine pauses once its
// own clock has passed the end of a fade out (a timer only stands in when
// the engine stops telling its time).
//
// While the music plays on in full, the next track waits in the engine's
// own playlist (opened ahead, with its gain in filters of its own), so the
// engine goes from one track to the next without closing its output or
// waiting for this thread: a change of track leaves no silence. During a
// fade, or once a track has ended with nothing waiting, the next track is
// loaded when the engine has gone idle.
//
// A track that does not play is skipped; when none of the list plays the
// music stops until the list is set again.
//
// Threads: GUI thread only; libmpv's wakeups are queued to it (MpvHandle).
// Nothing waits for the engine.
#pragma once

#include "media/mpvhandle.h"
#include "playback/breakmusicoutput.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

struct mpv_event;

namespace melvora {

// The ramp filter for a fade from level `from` to level `to` (0-1, as
// amplitudes) over `seconds` of sound, labelled `label`.
QString fadeFilter(const QString& label, double from, double to, double seconds);

// How far a ramp has gone (0-1) when `done` (0-1) of its time has passed:
// quick at first and easing into its end, so a fade out is near silence
// well before its last moment (steady steps of loudness, as the ear hears
// them, rather than of amplitude) and a fade in is soon heard.
double rampShape(double done);

class BreakMusicPlayer final : public QObject, public IBreakMusicOutput {
  Q_OBJECT

 public:
  struct Options {
    // Empty: the system's default output; tests use "pcm" with a file.
    QString audioOutput;
    QString audioFile;
    // Further libmpv options, applied last (name, value).
    QList<QPair<QString, QString>> extra;
  };

  explicit BreakMusicPlayer(const Options& options, QObject* parent = nullptr);
  BreakMusicPlayer() : BreakMusicPlayer(Options()) {}
  ~BreakMusicPlayer() override;

  // The gain in dB each track plays with (0: not measured); asked as each
  // track opens.
  void setGainFor(std::function<double(const QByteArray& track)> gainFor) { gainFor_ = std::move(gainFor); }

  void setTracks(const QList<QByteArray>& tracks) override;
  void startFrom(int index, double seconds) override;
  void fadeIn(double seconds) override;
  void fadeOut(double seconds) override;
  void setVolume(int volume) override;

  bool isValid() const { return mpv_.isValid(); }
  // The track playing or paused, as an index into the list; -1 for none.
  int trackIndex() const override { return index_; }
  // Its position in seconds, as the engine last told it.
  double position() const override { return position_; }
  // The track waiting in the engine to follow the one playing; -1 for none.
  int queuedIndex() const { return queued_; }
  // The engine is paused (a fade out is over, or it never started).
  bool isPaused() const { return paused_; }
  // The level the ramps have reached now, 0-1, reckoned on the sound's
  // clock (the track's position) from where the ramp began.
  double level() const;

 Q_SIGNALS:
  // A track began to play (index into the list).
  void trackStarted(int index);
  // The engine paused after a fade out.
  void faded();
  // Every track of the list failed to play, one after the other, from
  // `firstFailed` on: the music stopped (the next fade in tries them all
  // again).
  void noneCouldPlay(int firstFailed);

 private:
  void drainEvents();
  void handleEvent(const mpv_event& event);
  // Loads track `index` in place of what plays, from `seconds` into it.
  void open(int index, double seconds = 0.0);
  // Puts the next track in the engine's playlist behind the one playing,
  // when the music plays on in full; takes it out otherwise.
  void updateQueued();
  void dropQueued();
  // The track playing ended: the next one, from the engine's playlist or
  // loaded anew.
  void goOn();
  // Asks the engine to load `index` (replacing what plays, or after it)
  // with `filters` for that track alone.
  void load(int index, bool replace, const QString& filters, double seconds);
  // The chain for a track with `gainDb` at the ramp given.
  QString filterChain(double gainDb, double from, double to, double seconds);
  // The ramp in place goes on into the next track from where it is.
  void carryRamp();
  void applyFilters();
  void setPaused(bool paused);
  // A new ramp from the level now to `to` over `seconds`, from here.
  void startRamp(double to, double seconds);
  // The fade out is over on the sound's clock: pause there.
  void pauseWhenFaded();

  MpvHandle mpv_;
  QList<QByteArray> tracks_;
  std::function<double(const QByteArray&)> gainFor_;
  int index_ = -1;
  double position_ = 0.0;
  // The track's length once the engine knows it.
  double duration_ = 0.0;
  bool paused_ = true;
  double gainDb_ = 0.0;
  // The ramp in place: from, to, how long, from which position of the
  // track; each new one is labelled anew so the engine builds it afresh.
  double rampFrom_ = 0.0;
  double rampTo_ = 0.0;
  double rampSeconds_ = 0.0;
  double rampStart_ = 0.0;
  int rampNumber_ = 0;
  // Tracks that failed one after the other: all of them stops the music.
  int failuresInARow_ = 0;
  int firstFailed_ = -1;
  // Where the next fade in begins when nothing is loaded.
  int startIndex_ = 0;
  double startSeconds_ = 0.0;
  // The engine's playlist: which track each entry is (by the entry's id,
  // learnt from the answer to its load), the entry playing, the track
  // queued behind it and its gain.
  QHash<std::uint64_t, int> loadsInFlight_;
  QHash<std::int64_t, int> entries_;
  std::int64_t currentEntry_ = -1;
  int queued_ = -1;
  double queuedGainDb_ = 0.0;
  std::uint64_t loadTag_ = std::uint64_t(1) << 40;
  // The entry playing ended with nothing behind it: the next one is loaded
  // once the engine is idle.
  bool awaitingNext_ = false;
  bool dropPending_ = false;
  QTimer pauseTimer_;
  bool fadingOut_ = false;
  // Where a fade out began on the sound's clock is known from the first
  // time the engine tells once the ramp is in: the time told before may lag
  // behind the engine (far behind with an output faster than real time).
  enum class RampStart { Known, AwaitingFilter, AwaitingTime };
  RampStart rampStartState_ = RampStart::Known;
  std::uint64_t filterTag_ = 1000;
};

}  // namespace melvora
