#include "player/mpvplayer.h"

#include "common/appinfo.h"
#include "common/pathcodec.h"
#include "platform/mpvengine.h"

#include <QDeadlineTimer>
#include <QMetaObject>

#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace melvora {

namespace {

// Loads of local files finish in milliseconds; the limits only keep a
// broken medium from freezing the window for good.
constexpr int kLoadWaitMs = 8000;
constexpr int kSeekWaitMs = 3000;
constexpr int kCloseWaitMs = 5000;

QString gainTerm(double own, const char* ownName, double other, const char* otherName) {
  if (other <= 0.0) return QString::fromLatin1(ownName);
  if (own <= 0.0) return QString::fromLatin1(otherName);
  return QStringLiteral("%1*%2+%3*%4")
      .arg(own, 0, 'f', 2)
      .arg(QString::fromLatin1(ownName))
      .arg(other, 0, 'f', 2)
      .arg(QString::fromLatin1(otherName));
}

}  // namespace

QString balanceAudioFilter(int balance) {
  balance = std::clamp(balance, -100, 100);
  if (balance == 0) return QString();
  // Bring any layout (mono, 5.1) to plain stereo first so the pan always
  // finds both channels; a failing filter would silence the song.
  const double blend = std::abs(balance) / 100.0;
  QString left = QStringLiteral("c0");
  QString right = QStringLiteral("c1");
  if (balance < 0)
    right = gainTerm(1.0 - blend, "c1", blend, "c0");
  else
    left = gainTerm(1.0 - blend, "c0", blend, "c1");
  return QStringLiteral("lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=%1|c1=%2]").arg(left, right);
}

MpvPlayer::MpvPlayer(const Options& options, QObject* parent) : QObject(parent) {
  mpv_ = createIsolatedMpv();
  if (!mpv_) return;

  std::vector<std::pair<QByteArray, QByteArray>> settings = {
      {"hwdec", "no"},
      // No probing of GPU vendor libraries for decoding interop.
      {"gpu-hwdec-interop", "no"},
      {"vo", options.videoOutput.toUtf8()},
      // No picture until a render context exists to take it.
      {"vid", "no"},
      // The video widget draws on the GUI thread; never let a render call
      // sleep there waiting for the display time.
      {"video-timing-offset", "0"},
      // A small video keeps its own size; only one larger than the window
      // is scaled down to fit.
      {"video-unscaled", "downscale-big"},
      {"audio-fallback-to-null", "yes"},
      {"audio-client-name", appTitle().toUtf8()},
      {"volume", "50"},
      {"mute", "no"},
      {"speed", "1"},
      {"pause", "no"},
      {"af", ""},
  };
  if (!options.audioOutput.isEmpty()) settings.emplace_back("ao", options.audioOutput.toUtf8());
  if (!options.audioFile.isEmpty()) settings.emplace_back("ao-pcm-file", options.audioFile.toUtf8());
  for (const auto& [name, value] : options.extra) settings.emplace_back(name.toUtf8(), value.toUtf8());
  // An option this libmpv does not know is skipped: the rest still applies.
  for (const auto& [name, value] : settings) mpv_set_option_string(mpv_, name.constData(), value.constData());

  if (mpv_initialize(mpv_) < 0) {
    mpv_terminate_destroy(mpv_);
    mpv_ = nullptr;
    return;
  }
  mpv_observe_property(mpv_, 0, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, 0, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, 0, "pause", MPV_FORMAT_FLAG);
  mpv_observe_property(mpv_, 0, "volume", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_, 0, "mute", MPV_FORMAT_FLAG);
  mpv_set_wakeup_callback(mpv_, &MpvPlayer::onWakeup, this);
}

MpvPlayer::~MpvPlayer() {
  if (!mpv_) return;
  // No callback may reach this object once it is gone; a drain already
  // queued is dropped with the object.
  mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
  mpv_terminate_destroy(mpv_);
  mpv_ = nullptr;
}

void MpvPlayer::onWakeup(void* context) {
  // Runs on a libmpv thread: only hand the work to the GUI thread.
  auto* self = static_cast<MpvPlayer*>(context);
  if (!self->drainQueued_.exchange(true))
    QMetaObject::invokeMethod(self, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::drainEvents() {
  drainQueued_ = false;
  if (!mpv_) return;
  for (;;) {
    const mpv_event* event = mpv_wait_event(mpv_, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    handleEvent(*event);
  }
}

void MpvPlayer::handleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_START_FILE: {
      const auto* start = static_cast<const mpv_event_start_file*>(event.data);
      startedId_ = start->playlist_entry_id;
      break;
    }
    case MPV_EVENT_FILE_LOADED:
      loadedId_ = startedId_;
      if (pendingId_ == startedId_ || pendingId_ < 0) pendingId_ = 0;
      Q_EMIT mediaLoaded();
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      const std::int64_t id = end->playlist_entry_id;
      if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
        // A playlist-like file hands over to the entries it names.
        if (id == pendingId_) pendingId_ = -1;
        break;
      }
      const bool wasCurrent = id == loadedId_ || id == pendingId_ || (pendingId_ < 0 && id == startedId_);
      if (id == loadedId_) loadedId_ = 0;
      if (id == pendingId_ || (pendingId_ < 0 && id == startedId_)) pendingId_ = 0;
      if (id == startedId_) startedId_ = 0;
      if (wasCurrent) Q_EMIT mediaEnded();
      break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
      seekPending_ = false;
      break;
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* property = static_cast<const mpv_event_property*>(event.data);
      const QByteArray name(property->name);
      if (property->format == MPV_FORMAT_DOUBLE) {
        const double value = *static_cast<const double*>(property->data);
        if (name == "time-pos") {
          Q_EMIT positionChanged(value);
        } else if (name == "duration") {
          Q_EMIT durationChanged(value);
        } else if (name == "volume") {
          volume_ = static_cast<int>(std::lround(value));
          Q_EMIT volumeChanged(volume_);
        }
      } else if (property->format == MPV_FORMAT_FLAG) {
        const bool value = *static_cast<const int*>(property->data) != 0;
        if (name == "pause") {
          paused_ = value;
          Q_EMIT pausedChanged(value);
        } else if (name == "mute") {
          muted_ = value;
          Q_EMIT mutedChanged(value);
        }
      } else if (name == "time-pos") {
        Q_EMIT positionChanged(0.0);
      } else if (name == "duration") {
        Q_EMIT durationChanged(0.0);
      }
      break;
    }
    default:
      break;
  }
}

bool MpvPlayer::waitUntil(const std::function<bool()>& done, int timeoutMs) {
  if (!mpv_) return done();
  const QDeadlineTimer deadline(timeoutMs);
  while (!done()) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0) return false;
    const mpv_event* event = mpv_wait_event(mpv_, static_cast<double>(left) / 1000.0);
    if (event->event_id != MPV_EVENT_NONE) handleEvent(*event);
  }
  return true;
}

void MpvPlayer::settleLoad() {
  if (pendingId_ == 0) return;
  if (!waitUntil([this] { return pendingId_ == 0; }, kLoadWaitMs)) {
    // Still not loaded: report no media rather than block the window again
    // on every read; the file counts once libmpv says it is loaded.
    pendingId_ = 0;
  }
}

bool MpvPlayer::command(std::initializer_list<const char*> args) {
  if (!mpv_) return false;
  std::vector<const char*> list(args);
  list.push_back(nullptr);
  return mpv_command(mpv_, list.data()) >= 0;
}

void MpvPlayer::setFlag(const char* name, bool value) {
  if (!mpv_) return;
  int flag = value ? 1 : 0;
  mpv_set_property(mpv_, name, MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setURL(const QString& url) {
  if (url.isEmpty()) {
    close();
    return;
  }
  if (!mpv_) return;
  url_ = url;
  const QByteArray path = pathToBytes(url);
  const char* args[] = {"loadfile", path.constData(), "replace", nullptr};
  mpv_node result;
  if (mpv_command_ret(mpv_, args, &result) < 0) return;
  // libmpv answers with the playlist entry it made; without one (older
  // cores) the next file the core starts is taken to be this one.
  pendingId_ = -1;
  if (result.format == MPV_FORMAT_NODE_MAP) {
    for (int i = 0; i < result.u.list->num; ++i) {
      if (qstrcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
          result.u.list->values[i].format == MPV_FORMAT_INT64)
        pendingId_ = result.u.list->values[i].u.int64;
    }
  }
  mpv_free_node_contents(&result);
  // Opening a song starts it, even when the one before was paused.
  setFlag("pause", false);
  paused_ = false;
  Q_EMIT loadStarted();
}

void MpvPlayer::play() {
  if (!mpv_) return;
  settleLoad();
  if (loadedId_ == 0) return;
  int atEnd = 0;
  if (mpv_get_property(mpv_, "eof-reached", MPV_FORMAT_FLAG, &atEnd) >= 0 && atEnd) seekAndWait(0.0);
  setFlag("pause", false);
  paused_ = false;
}

void MpvPlayer::pause() {
  if (!mpv_) return;
  setFlag("pause", true);
  paused_ = true;
}

void MpvPlayer::stop() {
  if (!mpv_) return;
  settleLoad();
  if (loadedId_ == 0) return;
  setFlag("pause", true);
  paused_ = true;
  seekAndWait(0.0);
}

void MpvPlayer::seekAndWait(double seconds) {
  const QByteArray target = QByteArray::number(seconds, 'f', 3);
  seekPending_ = true;
  if (!command({"no-osd", "seek", target.constData(), "absolute+exact"})) {
    seekPending_ = false;
    return;
  }
  waitUntil([this] { return !seekPending_; }, kSeekWaitMs);
  seekPending_ = false;
}

void MpvPlayer::seek(double seconds) {
  if (!mpv_ || loadedId_ == 0) return;
  const QByteArray target = QByteArray::number(std::max(0.0, seconds), 'f', 3);
  command({"no-osd", "seek", target.constData(), "absolute"});
}

void MpvPlayer::setBalance(int balance) {
  balance_ = std::clamp(balance, -100, 100);
  if (!mpv_) return;
  const QByteArray filter = balanceAudioFilter(balance_).toUtf8();
  mpv_set_property_string(mpv_, "af", filter.constData());
}

double MpvPlayer::currentPosition() {
  if (!mpv_) return 0.0;
  settleLoad();
  if (loadedId_ == 0) return 0.0;
  double position = 0.0;
  if (mpv_get_property(mpv_, "time-pos", MPV_FORMAT_DOUBLE, &position) < 0) return 0.0;
  return position;
}

std::optional<double> MpvPlayer::duration() {
  if (!mpv_) return std::nullopt;
  settleLoad();
  if (loadedId_ == 0) return std::nullopt;
  double length = 0.0;
  if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &length) < 0) return std::nullopt;
  return length;
}

bool MpvPlayer::hasMedia() {
  settleLoad();
  return loadedId_ != 0;
}

void MpvPlayer::close() {
  url_.clear();
  if (!mpv_) return;
  if (pendingId_ == 0 && startedId_ == 0 && loadedId_ == 0) return;
  command({"stop"});
  // The file is released once libmpv reports the end of the entry; callers
  // rename the file right after this returns.
  waitUntil([this] { return pendingId_ == 0 && startedId_ == 0 && loadedId_ == 0; }, kCloseWaitMs);
  pendingId_ = startedId_ = loadedId_ = 0;
}

void MpvPlayer::setVolume(int volume) {
  if (!mpv_) return;
  double value = std::clamp(volume, 0, 100);
  mpv_set_property(mpv_, "volume", MPV_FORMAT_DOUBLE, &value);
}

void MpvPlayer::setMuted(bool muted) { setFlag("mute", muted); }

void MpvPlayer::setVideoEnabled(bool enabled) {
  if (!mpv_ || enabled == videoEnabled_) return;
  videoEnabled_ = enabled;
  mpv_set_property_string(mpv_, "vid", enabled ? "auto" : "no");
}

}  // namespace melvora
