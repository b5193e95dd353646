#include "media/breakmusicplayer.h"

#include "common/appinfo.h"

#include <mpv/client.h>

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace melvora {

namespace {

constexpr std::uint64_t kTimePos = 1;
constexpr std::uint64_t kDuration = 2;
// Once a fade out has reached silence in the sound, what the output still
// holds plays out before the engine pauses.
constexpr double kPauseAfterFadeSeconds = 0.25;
// Only when the engine stops telling its time (a stuck output): the pause
// after a fade out comes this much after its length in real time.
constexpr int kPauseFallbackMs = 1000;

QString number(double value) { return QString::number(value, 'f', 4); }

}  // namespace

QString fadeFilter(const QString& label, double from, double to, double seconds) {
  from = std::clamp(from, 0.0, 1.0);
  to = std::clamp(to, 0.0, 1.0);
  if (!(seconds > 0.0) || from == to)
    return QStringLiteral("@%1:lavfi=[volume=volume=%2]").arg(label, number(to));
  // `startt` is the time of the first sound the filter is given: the ramp
  // starts where the filter joins the chain, on the sound's own clock. The
  // curve is rampShape's.
  const QString done = QStringLiteral("min(1,max(0,(t-startt)/%1))").arg(number(seconds));
  return QStringLiteral("@%1:lavfi=[volume=volume='%2+(%3)*%4*(2-%4)':eval=frame]")
      .arg(label, number(from), number(to - from), done);
}

double rampShape(double done) {
  done = std::clamp(done, 0.0, 1.0);
  return done * (2.0 - done);
}

BreakMusicPlayer::BreakMusicPlayer(const Options& options, QObject* parent)
    : QObject(parent), mpv_(MpvHandle::Ending::InBackground) {
  pauseTimer_.setSingleShot(true);
  connect(&pauseTimer_, &QTimer::timeout, this, [this] {
    if (fadingOut_) pauseWhenFaded();
  });
  if (!mpv_.isValid()) return;
  const QByteArray ao =
      options.audioOutput.isEmpty() ? QByteArray("pipewire,pulse,alsa,jack,oss") : options.audioOutput.toUtf8();
  const QByteArray name = (appTitle() + QStringLiteral(" break music")).toUtf8();
  const QByteArray volume = QByteArray::number(engineVolume(50), 'f', 6);
  const std::pair<const char*, const char*> settings[] = {
      // Sound only: no picture decoded, no window, no cover art.
      {"vid", "no"},
      {"vo", "null"},
      {"audio-display", "no"},
      {"hwdec", "no"},
      // The next track is ours to choose.
      {"keep-open", "no"},
      {"audio-fallback-to-null", "yes"},
      // Music with nothing to keep in step: short output buffers (the
      // engine's, the sound server's) let a fade out begin in the room soon
      // after the song was started.
      {"audio-buffer", "0.05"},
      {"pulse-buffer", "50"},
      {"pipewire-buffer", "50"},
      {"audio-client-name", name.constData()},
      {"ao", ao.constData()},
      {"volume", volume.constData()},
      {"pause", "yes"},
  };
  for (const auto& [option, value] : settings) mpv_.setOption(option, value);
  if (!options.audioFile.isEmpty()) mpv_.setOption("ao-pcm-file", options.audioFile.toUtf8().constData());
  for (const auto& [option, value] : options.extra) mpv_.setOption(option.toUtf8().constData(), value.toUtf8().constData());
  if (!mpv_.initialize()) return;
  mpv_observe_property(mpv_.get(), kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_.get(), kDuration, "duration", MPV_FORMAT_DOUBLE);
  mpv_.setWakeup(this, [this] { drainEvents(); });
}

// The engine ends on a thread of its own (MpvHandle).
BreakMusicPlayer::~BreakMusicPlayer() = default;

double BreakMusicPlayer::level() const {
  if (!(rampSeconds_ > 0.0)) return rampTo_;
  return rampFrom_ + (rampTo_ - rampFrom_) * rampShape((position_ - rampStart_) / rampSeconds_);
}

void BreakMusicPlayer::startRamp(double to, double seconds) {
  // A paused engine is silent whatever its last ramp said.
  rampFrom_ = paused_ ? 0.0 : level();
  rampTo_ = to;
  rampSeconds_ = seconds;
  rampStart_ = position_;
  rampStartState_ = RampStart::Known;
}

void BreakMusicPlayer::setTracks(const QList<QByteArray>& tracks) {
  tracks_ = tracks;
  index_ = -1;
  position_ = 0.0;
  failuresInARow_ = 0;
  pauseTimer_.stop();
  fadingOut_ = false;
  rampFrom_ = rampTo_ = 0.0;
  rampSeconds_ = rampStart_ = 0.0;
  if (!mpv_.isValid()) return;
  setPaused(true);
  const char* stop[] = {"stop", nullptr};
  mpv_command_async(mpv_.get(), 0, stop);
}

void BreakMusicPlayer::pauseWhenFaded() {
  fadingOut_ = false;
  rampStartState_ = RampStart::Known;
  pauseTimer_.stop();
  setPaused(true);
  Q_EMIT faded();
}

void BreakMusicPlayer::fadeIn(double seconds) {
  if (tracks_.isEmpty() || !mpv_.isValid()) return;
  pauseTimer_.stop();
  fadingOut_ = false;
  startRamp(1.0, seconds);
  if (index_ < 0) {
    // Each break tries the whole list again: a folder may have been mended.
    failuresInARow_ = 0;
    open(0);
  } else {
    applyFilters();
  }
  setPaused(false);
}

void BreakMusicPlayer::fadeOut(double seconds) {
  if (!mpv_.isValid()) return;
  startRamp(0.0, seconds);
  if (index_ < 0 || paused_) {
    rampSeconds_ = 0.0;
    applyFilters();
    return;
  }
  applyFilters();
  rampStartState_ = RampStart::AwaitingFilter;
  fadingOut_ = true;
  pauseTimer_.start(static_cast<int>(std::lround(seconds * 1000.0)) + kPauseFallbackMs);
}

void BreakMusicPlayer::setVolume(int volume) {
  if (!mpv_.isValid()) return;
  double value = engineVolume(volume);
  mpv_set_property_async(mpv_.get(), 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

void BreakMusicPlayer::open(int index) {
  if (tracks_.isEmpty()) return;
  // The ramp goes on from where it is, in a filter made for the new track.
  if (rampSeconds_ > 0.0) {
    const double left = std::max(0.0, rampSeconds_ - (position_ - rampStart_));
    rampFrom_ = level();
    rampSeconds_ = left;
  }
  rampStart_ = 0.0;
  index_ = index % int(tracks_.size());
  position_ = 0.0;
  duration_ = 0.0;
  const QByteArray& track = tracks_.at(index_);
  gainDb_ = gainFor_ ? gainFor_(track) : 0.0;
  if (!std::isfinite(gainDb_)) gainDb_ = 0.0;
  applyFilters();
  const char* load[] = {"loadfile", track.constData(), "replace", nullptr};
  mpv_command_async(mpv_.get(), 0, load);
}

void BreakMusicPlayer::applyFilters() {
  if (!mpv_.isValid()) return;
  QStringList chain;
  if (gainDb_ != 0.0) chain.append(gainFilter(gainDb_));
  chain.append(fadeFilter(QStringLiteral("fade%1").arg(++rampNumber_), rampFrom_, rampTo_, rampSeconds_));
  const QByteArray filters = chain.join(QLatin1Char(',')).toUtf8();
  const char* value = filters.constData();
  mpv_set_property_async(mpv_.get(), ++filterTag_, "af", MPV_FORMAT_STRING, &value);
}

void BreakMusicPlayer::setPaused(bool paused) {
  paused_ = paused;
  if (!mpv_.isValid()) return;
  int flag = paused ? 1 : 0;
  mpv_set_property_async(mpv_.get(), 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void BreakMusicPlayer::drainEvents() {
  if (!mpv_.isValid()) return;
  for (;;) {
    const mpv_event* event = mpv_wait_event(mpv_.get(), 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    handleEvent(*event);
  }
}

void BreakMusicPlayer::handleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* property = static_cast<const mpv_event_property*>(event.data);
      if (event.reply_userdata == kDuration && property->format == MPV_FORMAT_DOUBLE && property->data)
        duration_ = *static_cast<const double*>(property->data);
      if (event.reply_userdata == kTimePos && property->format == MPV_FORMAT_DOUBLE && property->data) {
        position_ = *static_cast<const double*>(property->data);
        if (rampStartState_ == RampStart::AwaitingTime) {
          rampStart_ = std::max(rampStart_, position_);
          rampStartState_ = RampStart::Known;
        }
        if (fadingOut_ && rampStartState_ == RampStart::Known &&
            position_ >= rampStart_ + rampSeconds_ + kPauseAfterFadeSeconds)
          pauseWhenFaded();
      }
      break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
      // The ramp asked for last is in place.
      if (event.reply_userdata == filterTag_ && rampStartState_ == RampStart::AwaitingFilter)
        rampStartState_ = RampStart::AwaitingTime;
      break;
    case MPV_EVENT_FILE_LOADED:
      failuresInARow_ = 0;
      Q_EMIT trackStarted(index_);
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      if (index_ < 0) break;
      if (end->reason == MPV_END_FILE_REASON_EOF) {
        // The track played to its end whatever time was last told (the
        // engine's reports can lag far behind its output): a ramp carried
        // into the next track must not start over from the lagging time.
        position_ = std::max(position_, duration_);
        open(index_ + 1);
      } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
        // A track that does not play is passed over; a list where none
        // plays leaves the room quiet rather than trying for ever.
        if (++failuresInARow_ >= int(tracks_.size())) {
          index_ = -1;
          Q_EMIT noneCouldPlay();
          break;
        }
        open(index_ + 1);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace melvora
