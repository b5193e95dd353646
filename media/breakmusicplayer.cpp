#include "media/breakmusicplayer.h"

#include "common/appinfo.h"

#include <mpv/client.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace melvora {

namespace {

constexpr std::uint64_t kTimePos = 1;
constexpr std::uint64_t kDuration = 2;
constexpr std::uint64_t kIdle = 3;
constexpr std::uint64_t kDropQueued = 4;
// Once a fade out has reached silence in the sound, what the output still
// holds plays out before the engine pauses.
constexpr double kPauseAfterFadeSeconds = 0.25;
// Only when the engine stops telling its time (a stuck output): the pause
// after a fade out comes this much after its length in real time.
constexpr int kPauseFallbackMs = 1000;

QString number(double value) { return QString::number(value, 'f', 4); }

mpv_node stringNode(const char* text) {
  mpv_node node{};
  node.format = MPV_FORMAT_STRING;
  node.u.string = const_cast<char*>(text);
  return node;
}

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
      // The track waiting behind the one playing is opened ahead of its turn.
      {"prefetch-playlist", "yes"},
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
  mpv_observe_property(mpv_.get(), kIdle, "idle-active", MPV_FORMAT_FLAG);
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
  startIndex_ = 0;
  startSeconds_ = 0.0;
  queued_ = -1;
  awaitingNext_ = false;
  entries_.clear();
  loadsInFlight_.clear();
  currentEntry_ = -1;
  pauseTimer_.stop();
  fadingOut_ = false;
  rampFrom_ = rampTo_ = 0.0;
  rampSeconds_ = rampStart_ = 0.0;
  if (!mpv_.isValid()) return;
  setPaused(true);
  const char* stop[] = {"stop", nullptr};
  mpv_command_async(mpv_.get(), 0, stop);
}

void BreakMusicPlayer::startFrom(int index, double seconds) {
  if (index < 0 || index >= tracks_.size()) return;
  startIndex_ = index;
  startSeconds_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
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
    open(std::exchange(startIndex_, 0), std::exchange(startSeconds_, 0.0));
  } else {
    applyFilters();
  }
  setPaused(false);
  updateQueued();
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
  // The next track must not come in at full level during the fade.
  dropQueued();
  pauseTimer_.start(static_cast<int>(std::lround(seconds * 1000.0)) + kPauseFallbackMs);
}

void BreakMusicPlayer::setVolume(int volume) {
  if (!mpv_.isValid()) return;
  double value = engineVolume(volume);
  mpv_set_property_async(mpv_.get(), 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

void BreakMusicPlayer::carryRamp() {
  if (rampSeconds_ > 0.0) {
    const double left = std::max(0.0, rampSeconds_ - (position_ - rampStart_));
    rampFrom_ = level();
    rampSeconds_ = left;
  }
  rampStart_ = 0.0;
}

void BreakMusicPlayer::open(int index, double seconds) {
  if (tracks_.isEmpty()) return;
  // The ramp goes on from where it is, in a filter made for the new track.
  carryRamp();
  index_ = index % int(tracks_.size());
  position_ = 0.0;
  duration_ = 0.0;
  awaitingNext_ = false;
  queued_ = -1;
  currentEntry_ = -1;
  gainDb_ = gainFor_ ? gainFor_(tracks_.at(index_)) : 0.0;
  if (!std::isfinite(gainDb_)) gainDb_ = 0.0;
  load(index_, true, filterChain(gainDb_, rampFrom_, rampTo_, rampSeconds_), seconds);
}

void BreakMusicPlayer::updateQueued() {
  if (!mpv_.isValid() || tracks_.isEmpty() || index_ < 0 || currentEntry_ < 0) return;
  const bool steady = !paused_ && !fadingOut_ && rampTo_ >= 1.0 &&
                      (!(rampSeconds_ > 0.0) || position_ >= rampStart_ + rampSeconds_);
  if (!steady) return;
  if (queued_ >= 0) return;
  queued_ = (index_ + 1) % int(tracks_.size());
  queuedGainDb_ = gainFor_ ? gainFor_(tracks_.at(queued_)) : 0.0;
  if (!std::isfinite(queuedGainDb_)) queuedGainDb_ = 0.0;
  load(queued_, false, filterChain(queuedGainDb_, 1.0, 1.0, 0.0), 0.0);
}

void BreakMusicPlayer::dropQueued() {
  if (queued_ < 0 || !mpv_.isValid()) return;
  queued_ = -1;
  // Every entry but the one playing. Until the engine answers, a track
  // that ends may still have gone on to the one queued.
  dropPending_ = true;
  const char* clear[] = {"playlist-clear", nullptr};
  mpv_command_async(mpv_.get(), kDropQueued, clear);
}

void BreakMusicPlayer::goOn() {
  // The engine goes on by itself to a track queued behind this one.
  if (queued_ >= 0 || dropPending_)
    awaitingNext_ = true;
  else
    open(index_ + 1);
}

void BreakMusicPlayer::load(int index, bool replace, const QString& filters, double seconds) {
  const QByteArray& track = tracks_.at(index);
  const QByteArray af = filters.toUtf8();
  const QByteArray start = QByteArray::number(seconds, 'f', 3);
  // Named arguments and a map of options: the same call whatever the
  // order of loadfile's arguments in this build of libmpv.
  char* optionKeys[] = {const_cast<char*>("af"), const_cast<char*>("start")};
  mpv_node optionValues[] = {stringNode(af.constData()), stringNode(start.constData())};
  mpv_node_list optionList{seconds > 0.0 ? 2 : 1, optionValues, optionKeys};
  mpv_node options{};
  options.format = MPV_FORMAT_NODE_MAP;
  options.u.list = &optionList;
  char* keys[] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"),
                  const_cast<char*>("options")};
  mpv_node values[] = {stringNode("loadfile"), stringNode(track.constData()),
                       stringNode(replace ? "replace" : "append"), options};
  mpv_node_list arguments{4, values, keys};
  mpv_node command{};
  command.format = MPV_FORMAT_NODE_MAP;
  command.u.list = &arguments;
  const std::uint64_t tag = ++loadTag_;
  loadsInFlight_.insert(tag, index);
  mpv_command_node_async(mpv_.get(), tag, &command);
}

QString BreakMusicPlayer::filterChain(double gainDb, double from, double to, double seconds) {
  QStringList chain;
  if (gainDb != 0.0) chain.append(gainFilter(gainDb));
  chain.append(fadeFilter(QStringLiteral("fade%1").arg(++rampNumber_), from, to, seconds));
  return chain.join(QLatin1Char(','));
}

void BreakMusicPlayer::applyFilters() {
  if (!mpv_.isValid()) return;
  const QByteArray filters = filterChain(gainDb_, rampFrom_, rampTo_, rampSeconds_).toUtf8();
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
      if (event.reply_userdata == kIdle && property->format == MPV_FORMAT_FLAG && property->data &&
          *static_cast<const int*>(property->data) != 0 && awaitingNext_ && index_ >= 0)
        open(index_ + 1);
      if (event.reply_userdata == kTimePos && property->format == MPV_FORMAT_DOUBLE && property->data) {
        position_ = *static_cast<const double*>(property->data);
        if (rampStartState_ == RampStart::AwaitingTime) {
          rampStart_ = std::max(rampStart_, position_);
          rampStartState_ = RampStart::Known;
        }
        if (fadingOut_ && rampStartState_ == RampStart::Known &&
            position_ >= rampStart_ + rampSeconds_ + kPauseAfterFadeSeconds)
          pauseWhenFaded();
        else
          updateQueued();
      }
      break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
      // The ramp asked for last is in place.
      if (event.reply_userdata == filterTag_ && rampStartState_ == RampStart::AwaitingFilter)
        rampStartState_ = RampStart::AwaitingTime;
      break;
    case MPV_EVENT_COMMAND_REPLY: {
      if (event.reply_userdata == kDropQueued) {
        dropPending_ = false;
        break;
      }
      // A load's answer names the playlist entry it made.
      const auto load = loadsInFlight_.constFind(event.reply_userdata);
      if (load == loadsInFlight_.constEnd()) break;
      const int index = *load;
      loadsInFlight_.erase(load);
      const auto* reply = static_cast<const mpv_event_command*>(event.data);
      if (event.error < 0 || !reply || reply->result.format != MPV_FORMAT_NODE_MAP) break;
      const mpv_node_list* fields = reply->result.u.list;
      for (int i = 0; i < fields->num; ++i)
        if (qstrcmp(fields->keys[i], "playlist_entry_id") == 0 && fields->values[i].format == MPV_FORMAT_INT64)
          entries_.insert(fields->values[i].u.int64, index);
      break;
    }
    case MPV_EVENT_START_FILE: {
      const auto* start = static_cast<const mpv_event_start_file*>(event.data);
      const auto entry = entries_.constFind(start->playlist_entry_id);
      if (entry == entries_.constEnd() || index_ < 0) break;
      currentEntry_ = start->playlist_entry_id;
      awaitingNext_ = false;
      if (*entry != index_ || queued_ == *entry) {
        // The engine went on to the track waiting behind the last one.
        index_ = *entry;
        gainDb_ = queuedGainDb_;
        position_ = 0.0;
        duration_ = 0.0;
      }
      queued_ = -1;
      // Entries played before are of no more use.
      const char* clear[] = {"playlist-clear", nullptr};
      mpv_command_async(mpv_.get(), 0, clear);
      for (auto it = entries_.begin(); it != entries_.end();)
        it = it.key() < currentEntry_ ? entries_.erase(it) : std::next(it);
      break;
    }
    case MPV_EVENT_FILE_LOADED:
      failuresInARow_ = 0;
      Q_EMIT trackStarted(index_);
      // A ramp carried from the track before replaces the track's own
      // steady filters.
      if (rampSeconds_ > 0.0) applyFilters();
      updateQueued();
      break;
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      if (index_ < 0 || end->playlist_entry_id != currentEntry_) break;
      if (end->reason == MPV_END_FILE_REASON_EOF) {
        // The track played to its end whatever time was last told (the
        // engine's reports can lag far behind its output): a ramp carried
        // into the next track must not start over from the lagging time.
        position_ = std::max(position_, duration_);
        carryRamp();
        position_ = 0.0;
        goOn();
      } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
        // A track that does not play is passed over; a list where none
        // plays leaves the room quiet rather than trying for ever.
        if (failuresInARow_++ == 0) firstFailed_ = index_;
        if (failuresInARow_ >= int(tracks_.size())) {
          index_ = -1;
          queued_ = -1;
          awaitingNext_ = false;
          const char* stop[] = {"stop", nullptr};
          mpv_command_async(mpv_.get(), 0, stop);
          Q_EMIT noneCouldPlay(firstFailed_);
          break;
        }
        goOn();
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace melvora
