// The media player component over libmpv: the operations the main window
// needs (IMediaPlayer) plus the few the player window's own control bar and
// context menu use (seek, volume, mute).
//
// States, as the callers see them:
//   no media  --setURL(path)-->  loading  --loaded-->  playing <-> paused
//                                    \--unplayable (loadFailed)--> no media
//   playing/paused --stop--> paused at 0;   any --close / setURL("")--> no media
//
// Nothing here ever waits for libmpv: a slow or stuck medium must not
// freeze the window. Commands go out asynchronously, and reads answer from
// what libmpv last reported through property observation. So the length of
// a song just opened is unknown until libmpv has loaded it (mediaLoaded),
// and a closed file is released a moment after close() returns.
// Operations whose effect the caller sees at once (stop rewinds, close
// empties) update the reported values right away and ignore libmpv's older
// reports until it has caught up.
//
// Events: libmpv's wakeups only queue a drain onto this object's (GUI)
// thread (MpvHandle); every event and reply is handled there.
#pragma once

#include "media/mpvhandle.h"
#include "playback/mediaplayer.h"
#include "media/osdbanner.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

struct mpv_event;
struct mpv_event_property;
class QTimer;

namespace melvora {

struct SongSource;

// How libmpv is started; the program uses the defaults.
struct MpvOptions {
  // Empty: the system's default audio output. Tests use "pcm" or "null".
  QString audioOutput;
  // With audioOutput "pcm": the wav file written.
  QString audioFile;
  // "libmpv" draws through a render context (MpvVideoWidget); tests
  // without a window use "null".
  QString videoOutput = QStringLiteral("libmpv");
  // Further libmpv options, applied last (name, value).
  QList<QPair<QString, QString>> extra;
};

// Why a file did not start, readably, from libmpv's error code for it and
// the system's reason the engine gave for not opening it (may be empty).
QString loadFailureReason(int mpvError, const QString& openError);

// True when video whose decoder reports no colour matrix (`decodedMatrix`
// "auto") is being shown with another than BT.601 (libmpv's guess for HD
// sizes): the colour rule the player corrects.
bool untaggedShownAsHd(const QByteArray& decodedMatrix, const QByteArray& shownMatrix);

class MpvPlayer final : public QObject, public IMediaPlayer {
  Q_OBJECT

 public:
  using Options = MpvOptions;

  explicit MpvPlayer(const Options& options = Options(), QObject* parent = nullptr);
  ~MpvPlayer() override;
  MpvPlayer(const MpvPlayer&) = delete;
  MpvPlayer& operator=(const MpvPlayer&) = delete;

  // IMediaPlayer
  void setURL(const QString& url) override;
  // Opens a song paused at `seconds` from its start, where a show stood
  // before a crash; play() goes on from there.
  void openPaused(const QString& url, double seconds);
  void play() override;
  void pause() override;
  void stop() override;
  void setBalance(int balance) override;
  double currentPosition() override;
  std::optional<double> duration() override;
  void close() override;
  QString currentURL() const override { return url_; }

  // False when libmpv could not be started; every operation is then inert.
  bool isValid() const { return mpv_.isValid(); }
  // True while a file is loaded; false while one is still loading.
  bool hasMedia() const { return loadedId_ != 0; }
  // True from setURL until libmpv has loaded the file or given up on it.
  bool isLoading() const { return loadRequest_ != 0 || pendingId_ != 0; }
  bool isPaused() const { return paused_; }
  // Loaded or loading, and not paused: what the play/pause button shows.
  bool isPlaying() const { return (hasMedia() || isLoading()) && !paused_; }
  QString url() const { return url_; }
  int balance() const { return balance_; }

  void seek(double seconds);
  int volume() const { return volume_; }
  void setVolume(int volume);
  bool isMuted() const { return muted_; }
  void setMuted(bool muted);

  // The video widget turns decoding of the picture on once it has a render
  // context to draw into, and off before it drops it.
  void setVideoEnabled(bool enabled);
  mpv_handle* handle() const { return mpv_.get(); }

  // A small video keeps its own size in the window; on a full screen it
  // fills the screen, with its aspect kept.
  void setPictureFillsView(bool fills);

  // A line of text drawn over the bottom of the picture (see osdbanner.h),
  // kept in place as the picture changes size; "" takes it away.
  void setOverlayText(const QString& text);
  QString overlayText() const { return overlayText_; }
  // The ASS events last handed to libmpv for it (empty: none shown).
  QByteArray overlayEvents() const { return overlayEvents_; }
  // Frames libmpv has dropped so far, in decoding and on output.
  qint64 droppedFrames() const { return droppedFrames_ + decoderDroppedFrames_; }

  // The singer's key in semitones (kMinKey..kMaxKey, clamped), tempo kept.
  // Every song opened starts at 0, its original key.
  int key() const { return key_; }
  void setKey(int semitones);
  // The tempo in percent (kMinTempo..kMaxTempo, clamped), the pitch and
  // the key kept and the picture in step. Every song opened starts at 100.
  int tempo() const { return tempo_; }
  void setTempo(int percent);

  // How far the picture lies from the sound (seconds, as the engine last
  // told), for measuring; reported only while watched, none without both.
  void watchAvSync(bool on);
  std::optional<double> avSync() const { return avSync_; }

  // The key the media that went last (mediaEnded) was in at its end.
  int endedKey() const { return endedKey_; }

  // Even loudness: `gainFor` tells the gain in dB a file plays with (0 for
  // one not measured); it is asked as each file is opened, and again for
  // the file now playing when levelling is turned on. Off, every file plays
  // at 0 dB. The gain stays for the whole of a song.
  void setLevelling(std::function<double(const QString& url)> gainFor);
  void setLevellingOn(bool on);
  bool isLevellingOn() const { return levellingOn_; }
  double gainDb() const { return gainDb_; }

  // The current file's sound tracks, as the engine reports them.
  struct AudioTrack {
    int id = 0;  // the engine's track number, from 1
    QString title;
    QString language;
    bool selected = false;
  };
  const QList<AudioTrack>& audioTracks() const { return audioTracks_; }
  // The file set last has sound and no picture (an MP3, a WAV), as its
  // tracks tell once known: there is no frame of its own to show.
  bool isSoundOnly() const { return soundOnly_; }
  // Switches the sound to track `id` without stopping; the channel choice
  // and the key carry over.
  void setAudioTrack(int id);

 Q_SIGNALS:
  // setURL with a path was called (before anything is loaded).
  void loadStarted();
  void mediaLoaded();
  // The current media went away: closed, replaced, or it failed to load.
  void mediaEnded();
  // The file set last did not start: it is missing, unreadable or not a
  // song (after mediaEnded). `reason` is short and readable ("it could not
  // be opened (No such file or directory)").
  void loadFailed(const QString& url, const QString& reason);
  void positionChanged(double seconds);
  void durationChanged(double seconds);
  void pausedChanged(bool paused);
  void volumeChanged(int volume);
  void mutedChanged(bool muted);
  void keyChanged(int semitones);
  void tempoChanged(int percent);
  void audioTracksChanged();
  void soundOnlyChanged(bool soundOnly);
  // The file played to its end and stays there, paused.
  void endReached();
  // stop() was called with a file loaded or loading.
  void stopped();
  // play() was called with a file loaded or loading: after Stop or at its
  // end, the song plays again.
  void playing();

 private:
  void drainEvents();
  void handleEvent(const mpv_event& event);
  void handleReply(const mpv_event& event);
  void handleProperty(const mpv_event& event);
  // Sends a command without waiting; its reply comes back tagged `tag`
  // (0: not wanted). False when libmpv refused it outright.
  bool send(std::initializer_list<const char*> args, std::uint64_t tag = 0);
  void setPaused(bool paused);
  // Seeks to the start and reports position 0 at once.
  void rewind();
  // Forgets everything about the current media (position, length, end).
  void clearMedia();
  // A reported position or length, taken when it is about the current file.
  void takePosition(std::optional<double> seconds);
  void takeDuration(std::optional<double> seconds);
  std::uint64_t nextTag() { return ++lastTag_; }
  void takeOsdArea(const mpv_event_property& property);
  void sendOverlay();
  // Karaoke songs: what a chosen file plays as, set before it is loaded.
  void prepareSource(const SongSource& source);
  // The properties only karaoke songs need; true when `event` was one of
  // them (or a report they replace).
  bool handleKaraokeProperty(const mpv_event& event);
  // Puts the audio filter chain for the channel choice and the key in
  // place, when it differs from the one in place.
  void applyAudioFilters();
  // Changes a filter of the chain in place (af-command); rebuilds the chain
  // when there is none to change.
  void changeFilterInPlace(const char* label, const char* command, const QByteArray& value);
  void setGainDb(double gainDb);
  double levellingGain(const QString& url) const;
  bool soundClockFresh() const;
  // Untagged video is shown with the BT.601 colours it was most likely
  // coded with.
  void takeColourMatrix();

  MpvHandle mpv_;
  QString url_;
  std::uint64_t lastTag_ = 0;
  // The loadfile whose reply (with its playlist entry id) is still to come.
  std::uint64_t loadRequest_ = 0;
  // Playlist entry ids: the load asked for and not finished (kAnyEntry:
  // the next one the core starts), the one the core has started, and the
  // one that is loaded (0: none).
  std::int64_t pendingId_ = 0;
  std::int64_t startedId_ = 0;
  std::int64_t loadedId_ = 0;
  // Tags the reads asked for when the current file loaded.
  std::uint64_t loadedTag_ = 0;
  // The rewinding seek: its reply, then the restart of playback at 0.
  enum class Rewind { None, Sent, Queued };
  Rewind rewind_ = Rewind::None;
  std::uint64_t rewindRequest_ = 0;
  // Pause changes sent and not yet applied: the core's reports until then
  // may still show the state before them.
  int pauseSetsInFlight_ = 0;
  double position_ = 0.0;
  std::optional<double> duration_;
  bool atEnd_ = false;
  bool paused_ = false;
  bool muted_ = false;
  int volume_ = 50;
  int balance_ = 0;
  bool videoEnabled_ = false;
  QString overlayText_;
  QByteArray overlayEvents_;
  OsdArea osdArea_;
  qint64 droppedFrames_ = 0;
  qint64 decoderDroppedFrames_ = 0;
  int key_ = 0;
  int endedKey_ = 0;
  // Where a song opened paused is to stand once it is loaded.
  std::optional<double> startAt_;
  int tempo_ = 100;
  std::optional<double> avSync_;
  // The chain last given to the engine; a key or gain changed in place
  // since then is not in it. keyCommand_ is the change in place last sent.
  QString audioFilters_;
  std::uint64_t keyCommand_ = 0;
  std::function<double(const QString&)> gainFor_;
  bool levellingOn_ = true;
  double gainDb_ = 0.0;
  // A CD+G picture with its sound: the clock follows the sound.
  bool timeFromSound_ = false;
  // Since the sound last told its time.
  QElapsedTimer soundClock_;
  // The picture's last report of its time.
  std::optional<double> pictureClock_;
  QTimer* soundClockTimer_ = nullptr;
  bool cdgSource_ = false;
  QList<AudioTrack> audioTracks_;
  bool soundOnly_ = false;
  // The colour matrix the file's video says it uses ("auto": it says
  // none), the one the picture is shown with, and whether the player chose
  // that one itself.
  // Why the engine could not open the file last asked for, from its log.
  QString openError_;
  // A file that did not start, with libmpv's error code, to be told once
  // the events at hand are read.
  std::optional<std::pair<QString, int>> failedLoad_;
  QByteArray decodedMatrix_;
  QByteArray shownMatrix_;
  bool matrixForced_ = false;
};

}  // namespace melvora
