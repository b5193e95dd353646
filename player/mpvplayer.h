// The media player component over libmpv: the operations the main window
// needs (IMediaPlayer) plus the few the player window's own control bar and
// context menu use (seek, volume, mute).
//
// States, as the callers see them:
//   no media  --setURL(path)-->  loading  --loaded-->  playing <-> paused
//                                    \--unplayable--> no media
//   playing/paused --stop--> paused at 0;   any --close / setURL("")--> no media
//
// libmpv loads files asynchronously. Reads and the operations whose result
// depends on the loaded file (position, duration, stop, play after the end)
// first wait, with a deadline, until a pending load has finished or failed,
// so "setURL, play, duration" gives the length the user expects.
//
// Events: libmpv's wakeup callback only queues a drain onto this object's
// (GUI) thread; every event is handled there. Waiting operations drain the
// same queue themselves.
#pragma once

#include "player/mediaplayer.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

struct mpv_handle;
struct mpv_event;

namespace melvora {

// The audio filter for a balance value: -100 the left recorded channel on
// both speakers, 100 the right one, 0 both as recorded (no filter). Values
// between blend the other channel in linearly; out-of-range values clamp.
QString balanceAudioFilter(int balance);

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
  void play() override;
  void pause() override;
  void stop() override;
  void setBalance(int balance) override;
  double currentPosition() override;
  std::optional<double> duration() override;
  void close() override;
  QString currentURL() const override { return url_; }

  // False when libmpv could not be started; every operation is then inert.
  bool isValid() const { return mpv_ != nullptr; }
  // True while a file is loaded (after waiting for a pending load).
  bool hasMedia();
  bool isPaused() const { return paused_; }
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
  mpv_handle* handle() const { return mpv_; }

 Q_SIGNALS:
  // setURL with a path was called (before anything is loaded).
  void loadStarted();
  void mediaLoaded();
  // The current media went away: closed, replaced, or it failed to load.
  void mediaEnded();
  void positionChanged(double seconds);
  void durationChanged(double seconds);
  void pausedChanged(bool paused);
  void volumeChanged(int volume);
  void mutedChanged(bool muted);

 private:
  static void onWakeup(void* context);
  void drainEvents();
  void handleEvent(const mpv_event& event);
  // Handles events until done() or the deadline; false on timeout.
  bool waitUntil(const std::function<bool()>& done, int timeoutMs);
  void settleLoad();
  // Seeks and waits until playback has restarted there, so the position
  // read next is the new one.
  void seekAndWait(double seconds);
  void setFlag(const char* name, bool value);
  bool command(std::initializer_list<const char*> args);

  mpv_handle* mpv_ = nullptr;
  std::atomic<bool> drainQueued_{false};
  QString url_;
  // Playlist entry ids: the load asked for and not finished, the one the
  // core has started, and the one that is loaded (0: none).
  std::int64_t pendingId_ = 0;
  std::int64_t startedId_ = 0;
  std::int64_t loadedId_ = 0;
  bool seekPending_ = false;
  bool paused_ = false;
  bool muted_ = false;
  int volume_ = 50;
  int balance_ = 0;
  bool videoEnabled_ = false;
};

}  // namespace melvora
