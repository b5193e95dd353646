#include "media/mpvplayer.h"

#include "common/appinfo.h"
#include "common/pathcodec.h"
#include "songfile/songsource.h"


#include <QTimer>

#include <mpv/client.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace melvora {

namespace {

// A load whose reply named no playlist entry: the next file the core
// starts after the reply is taken to be it.
constexpr std::int64_t kAnyEntry = -1;

// Tags of the observed properties; their change events carry them.
enum Observed : std::uint64_t {
  kTimePos = 1,
  kDuration,
  kPause,
  kEofReached,
  kVolume,
  kMute,
  kOsdDimensions,
  kFrameDrops,
  kDecoderFrameDrops,
  kDecodedMatrix,
  kShownMatrix
};

// Observed only for karaoke songs' needs, numbered apart from the others.
enum KaraokeObserved : std::uint64_t { kAudioPts = 101, kTrackList };

// Observed only while asked for (watchAvSync).
constexpr std::uint64_t kAvSync = 201;

// A CD+G picture is only whole when drawn from the song's start: every
// seek into one makes the engine read from there (this far back, in
// seconds) and decode up to the target.
constexpr const char* kCdgSeekLeadIn = "86400";

// How a CD+G picture is opened, for that file only.
// - A CD+G picture has no signature to recognise it by, only its name: left
//   to find its format, the engine first reads the whole file (up to 10 MB)
//   looking for one before it tries the name. Opening it as a file FFmpeg
//   reads, by its name, takes one small read. Only the picture's file is
//   meant: the MP3 beside it is found as always.
// - Its colour-table picture is turned into RGB by a table look-up that
//   FFmpeg's scaler sets up at once; the engine's other converter takes
//   some 10 ms to set up, twice as each song starts.
constexpr const char* kCdgLoadOptions = "demuxer=lavf,sws-allow-zimg=no";

// The tag of every pause change sent; no counted tag ever reaches it.
constexpr std::uint64_t kPauseTag = ~std::uint64_t{0};
// The tag of every read of a CD+G song's sound clock.
constexpr std::uint64_t kSoundClockTag = kPauseTag - 1;
// The engine reports its clocks only when a picture is shown, and a CD+G
// picture can stand still for long: its sound clock is read this often.
constexpr int kSoundClockMs = 100;
// A sound clock this old no longer counts.
constexpr qint64 kSoundClockStaleMs = 500;

std::optional<double> doubleValue(const mpv_event_property& property) {
  if (property.format != MPV_FORMAT_DOUBLE || property.data == nullptr) return std::nullopt;
  return *static_cast<const double*>(property.data);
}

std::optional<bool> flagValue(const mpv_event_property& property) {
  if (property.format != MPV_FORMAT_FLAG || property.data == nullptr) return std::nullopt;
  return *static_cast<const int*>(property.data) != 0;
}

}  // namespace

MpvPlayer::MpvPlayer(const Options& options, QObject* parent)
    : QObject(parent), mpv_(MpvHandle::Ending::InBackground) {
  if (!mpv_.isValid()) return;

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
      {"volume", QByteArray::number(engineVolume(50), 'f', 6)},
      {"mute", "no"},
      {"speed", "1"},
      {"pause", "no"},
      {"af", ""},
  };
  // By default the desktop's sound servers and ALSA, then silence: the
  // outputs further down libmpv's own list (SDL, OpenAL) only wrap these
  // same devices, and loading them leaves their libraries' tables behind.
  settings.emplace_back("ao", options.audioOutput.isEmpty() ? QByteArray("pipewire,pulse,alsa,jack,oss")
                                                            : options.audioOutput.toUtf8());
  if (!options.audioFile.isEmpty()) settings.emplace_back("ao-pcm-file", options.audioFile.toUtf8());
  for (const auto& [name, value] : options.extra) settings.emplace_back(name.toUtf8(), value.toUtf8());
  for (const auto& [name, value] : settings) mpv_.setOption(name.constData(), value.constData());
  if (!mpv_.initialize()) return;
  mpv_observe_property(mpv_.get(), kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_.get(), kDuration, "duration", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_.get(), kPause, "pause", MPV_FORMAT_FLAG);
  mpv_observe_property(mpv_.get(), kEofReached, "eof-reached", MPV_FORMAT_FLAG);
  mpv_observe_property(mpv_.get(), kVolume, "volume", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_.get(), kMute, "mute", MPV_FORMAT_FLAG);
  mpv_observe_property(mpv_.get(), kOsdDimensions, "osd-dimensions", MPV_FORMAT_NODE);
  mpv_observe_property(mpv_.get(), kFrameDrops, "frame-drop-count", MPV_FORMAT_INT64);
  mpv_observe_property(mpv_.get(), kDecoderFrameDrops, "decoder-frame-drop-count", MPV_FORMAT_INT64);
  mpv_observe_property(mpv_.get(), kDecodedMatrix, "video-dec-params/colormatrix", MPV_FORMAT_STRING);
  mpv_observe_property(mpv_.get(), kShownMatrix, "video-params/colormatrix", MPV_FORMAT_STRING);
  mpv_observe_property(mpv_.get(), kAudioPts, "audio-pts", MPV_FORMAT_DOUBLE);
  mpv_observe_property(mpv_.get(), kTrackList, "track-list", MPV_FORMAT_NODE);
  // Only to tell why a file did not open ("Cannot open file ...: <why>").
  mpv_request_log_messages(mpv_.get(), "error");
  mpv_.setWakeup(this, [this] { drainEvents(); });
}

// The engine ends on a thread of its own (MpvHandle): shutting the core down
// waits for its threads, which a stuck medium can hold up.
MpvPlayer::~MpvPlayer() = default;

void MpvPlayer::drainEvents() {
  if (!mpv_.isValid()) return;
  for (;;) {
    const mpv_event* event = mpv_wait_event(mpv_.get(), 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    handleEvent(*event);
  }
  if (failedLoad_) {
    const auto [url, error] = *std::exchange(failedLoad_, std::nullopt);
    Q_EMIT loadFailed(url, loadFailureReason(error, openError_));
  }
}

void MpvPlayer::handleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY:
      handleReply(event);
      break;
    case MPV_EVENT_PROPERTY_CHANGE:
      handleProperty(event);
      break;
    case MPV_EVENT_START_FILE:
      startedId_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
      break;
    case MPV_EVENT_FILE_LOADED: {
      // Only the file asked for last counts, once its load reply is in.
      const bool asked = loadRequest_ == 0 && startedId_ != 0 &&
                         (pendingId_ == startedId_ || pendingId_ == kAnyEntry);
      if (!asked) break;
      loadedId_ = startedId_;
      pendingId_ = 0;
      // The length may have been reported before the core announced the
      // file; ask again so it is known in any case.
      loadedTag_ = nextTag();
      mpv_get_property_async(mpv_.get(), loadedTag_, "duration", MPV_FORMAT_DOUBLE);
      mpv_get_property_async(mpv_.get(), loadedTag_, "time-pos", MPV_FORMAT_DOUBLE);
      if (startAt_) {
        seek(*startAt_);
        startAt_.reset();
      }
      Q_EMIT mediaLoaded();
      break;
    }
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      const std::int64_t id = end->playlist_entry_id;
      if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
        // A playlist-like file hands over to the entries it names.
        if (loadRequest_ == 0 && id == pendingId_) pendingId_ = kAnyEntry;
        break;
      }
      const bool failedLoad = loadRequest_ == 0 && pendingId_ != 0 &&
                              (id == pendingId_ || (pendingId_ == kAnyEntry && id == startedId_));
      const bool current = (loadedId_ != 0 && id == loadedId_) || failedLoad;
      if (id == startedId_) startedId_ = 0;
      if (!current) break;
      loadedId_ = 0;
      pendingId_ = 0;
      clearMedia();
      endedKey_ = key_;
      Q_EMIT mediaEnded();
      // Told once the engine's log has been read too: it comes after the
      // other events, and holds the system's reason.
      if (failedLoad) failedLoad_ = {url_, end->error};
      break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
      const auto* message = static_cast<const mpv_event_log_message*>(event.data);
      static constexpr char kCannotOpen[] = "Cannot open file '";
      const QByteArray text(message->text);
      const qsizetype end = text.lastIndexOf("': ");
      if (text.startsWith(kCannotOpen) && end > 0) openError_ = QString::fromUtf8(text.mid(end + 3)).trimmed();
      break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
      if (rewind_ == Rewind::Queued) rewind_ = Rewind::None;
      break;
    default:
      break;
  }
}

void MpvPlayer::handleReply(const mpv_event& event) {
  const std::uint64_t tag = event.reply_userdata;
  if (tag == 0) return;
  if (tag == kPauseTag) {
    if (pauseSetsInFlight_ > 0) --pauseSetsInFlight_;
    return;
  }
  if (tag == loadRequest_) {
    loadRequest_ = 0;
    // Whatever the core started before this reply is an older file.
    startedId_ = 0;
    if (event.error < 0) {
      // libmpv refused the file outright: nothing will play.
      pendingId_ = 0;
      endedKey_ = key_;
      Q_EMIT mediaEnded();
      Q_EMIT loadFailed(url_, loadFailureReason(event.error, QString()));
      return;
    }
    // libmpv answers with the playlist entry it made; without one (older
    // cores) the next file the core starts is taken to be this one.
    pendingId_ = kAnyEntry;
    const auto* reply = static_cast<const mpv_event_command*>(event.data);
    if (reply != nullptr && reply->result.format == MPV_FORMAT_NODE_MAP) {
      const mpv_node_list* map = reply->result.u.list;
      for (int i = 0; i < map->num; ++i) {
        if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
          pendingId_ = map->values[i].u.int64;
      }
    }
    return;
  }
  if (tag == kSoundClockTag) {
    if (event.error >= 0 && timeFromSound_ && loadedId_ != 0) {
      const std::optional<double> seconds = doubleValue(*static_cast<const mpv_event_property*>(event.data));
      if (seconds) {
        soundClock_.start();
        takePosition(seconds);
      }
    }
    return;
  }
  if (tag == keyCommand_) {
    keyCommand_ = 0;
    // No filter to change in place (the chain was being rebuilt): put the
    // whole chain in with the key.
    if (event.error < 0) applyAudioFilters();
    return;
  }
  if (tag == rewindRequest_) {
    rewindRequest_ = 0;
    // Refused: nothing moves; accepted: wait for playback to restart there.
    if (rewind_ == Rewind::Sent) rewind_ = event.error < 0 ? Rewind::None : Rewind::Queued;
    return;
  }
  if (tag == loadedTag_ && event.event_id == MPV_EVENT_GET_PROPERTY_REPLY && event.error >= 0) {
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    if (qstrcmp(property->name, "duration") == 0)
      takeDuration(doubleValue(*property));
    else if (qstrcmp(property->name, "time-pos") == 0)
      takePosition(doubleValue(*property));
  }
}

void MpvPlayer::handleProperty(const mpv_event& event) {
  if (handleKaraokeProperty(event)) return;
  const auto& property = *static_cast<const mpv_event_property*>(event.data);
  switch (event.reply_userdata) {
    case kTimePos:
      takePosition(doubleValue(property));
      break;
    case kDuration:
      takeDuration(doubleValue(property));
      break;
    case kPause: {
      // Until the pause changes sent have been applied, a report may still
      // show the state before them.
      const std::optional<bool> paused = flagValue(property);
      if (paused && pauseSetsInFlight_ == 0 && *paused != paused_) {
        paused_ = *paused;
        Q_EMIT pausedChanged(paused_);
      }
      break;
    }
    case kEofReached:
      if (loadedId_ != 0) {
        const bool wasAtEnd = std::exchange(atEnd_, flagValue(property).value_or(false));
        if (atEnd_ && !wasAtEnd && rewind_ == Rewind::None) Q_EMIT endReached();
      }
      break;
    case kVolume:
      if (const std::optional<double> volume = doubleValue(property)) {
        volume_ = playerVolume(*volume);
        Q_EMIT volumeChanged(volume_);
      }
      break;
    case kMute:
      if (const std::optional<bool> muted = flagValue(property)) {
        muted_ = *muted;
        Q_EMIT mutedChanged(muted_);
      }
      break;
    case kOsdDimensions:
      takeOsdArea(property);
      break;
    case kDecodedMatrix:
    case kShownMatrix: {
      const QByteArray value = property.format == MPV_FORMAT_STRING && property.data != nullptr
                                   ? QByteArray(*static_cast<const char* const*>(property.data))
                                   : QByteArray();
      (event.reply_userdata == kDecodedMatrix ? decodedMatrix_ : shownMatrix_) = value;
      takeColourMatrix();
      break;
    }
    case kAvSync:
      avSync_ = doubleValue(property);
      break;
    case kFrameDrops:
    case kDecoderFrameDrops:
      if (property.format == MPV_FORMAT_INT64 && property.data != nullptr)
        (event.reply_userdata == kFrameDrops ? droppedFrames_ : decoderDroppedFrames_) =
            *static_cast<const std::int64_t*>(property.data);
      break;
    default:
      break;
  }
}

void MpvPlayer::takePosition(std::optional<double> seconds) {
  // Reports about an older file, or from before a rewind took effect, are
  // out of date.
  if (loadedId_ == 0 || rewind_ != Rewind::None) return;
  position_ = seconds.value_or(0.0);
  Q_EMIT positionChanged(position_);
}

void MpvPlayer::takeDuration(std::optional<double> seconds) {
  if (loadedId_ == 0) return;
  duration_ = seconds;
  Q_EMIT durationChanged(seconds.value_or(0.0));
}

bool MpvPlayer::send(std::initializer_list<const char*> args, std::uint64_t tag) {
  if (!mpv_.isValid()) return false;
  std::vector<const char*> list(args);
  list.push_back(nullptr);
  return mpv_command_async(mpv_.get(), tag, list.data()) >= 0;
}

void MpvPlayer::setPaused(bool paused) {
  if (!mpv_.isValid()) return;
  int flag = paused ? 1 : 0;
  if (mpv_set_property_async(mpv_.get(), kPauseTag, "pause", MPV_FORMAT_FLAG, &flag) >= 0) ++pauseSetsInFlight_;
  if (paused == paused_) return;
  paused_ = paused;
  Q_EMIT pausedChanged(paused_);
}

void MpvPlayer::rewind() {
  const std::uint64_t tag = nextTag();
  if (!send({"no-osd", "seek", "0", "absolute+exact"}, tag)) return;
  rewindRequest_ = tag;
  rewind_ = Rewind::Sent;
  atEnd_ = false;
  position_ = 0.0;
  Q_EMIT positionChanged(0.0);
}

void MpvPlayer::clearMedia() {
  position_ = 0.0;
  duration_.reset();
  atEnd_ = false;
  rewind_ = Rewind::None;
  rewindRequest_ = 0;
  loadedTag_ = 0;
}

void MpvPlayer::setURL(const QString& url) {
  if (url.isEmpty()) {
    close();
    return;
  }
  if (!mpv_.isValid()) return;
  const SongSource source = resolveSongSource(url);
  if (source.media.isEmpty()) {
    // Nothing in it to play (a zip without a song): as a file the engine
    // cannot open, nothing plays and the name stays current.
    close();
    url_ = url;
    Q_EMIT loadStarted();
    Q_EMIT mediaEnded();
    Q_EMIT loadFailed(url_, tr("the zip holds no song"));
    return;
  }
  // The song loaded now ends in its key, before the new one resets it.
  endedKey_ = key_;
  startAt_.reset();
  // Part of the chain prepareSource puts in place, before the file plays.
  gainDb_ = levellingGain(url);
  prepareSource(source);
  openError_.clear();
  const std::uint64_t tag = nextTag();
  if (!send({"loadfile", source.media.constData(), "replace", source.cdg ? kCdgLoadOptions : ""}, tag)) return;
  const bool replaced = hasMedia() || isLoading();
  url_ = url;
  loadRequest_ = tag;
  pendingId_ = 0;
  loadedId_ = 0;
  clearMedia();
  if (replaced) Q_EMIT mediaEnded();
  // Opening a song starts it, even when the one before was paused.
  setPaused(false);
  Q_EMIT loadStarted();
}

void MpvPlayer::openPaused(const QString& url, double seconds) {
  setURL(url);
  if (!isLoading()) return;
  setPaused(true);
  if (seconds > 0) startAt_ = seconds;
}

void MpvPlayer::play() {
  if (!mpv_.isValid() || (!hasMedia() && !isLoading())) return;
  if (hasMedia() && atEnd_) rewind();
  setPaused(false);
  Q_EMIT playing();
}

void MpvPlayer::pause() { setPaused(true); }

void MpvPlayer::stop() {
  if (!mpv_.isValid() || (!hasMedia() && !isLoading())) return;
  setPaused(true);
  // A file still loading starts paused at its beginning anyway.
  if (hasMedia()) rewind();
  Q_EMIT stopped();
}

void MpvPlayer::seek(double seconds) {
  if (!mpv_.isValid() || !hasMedia()) return;
  const QByteArray target = QByteArray::number(std::max(0.0, seconds), 'f', 3);
  send({"no-osd", "seek", target.constData(), cdgSource_ ? "absolute+exact" : "absolute"});
}

void MpvPlayer::setBalance(int balance) {
  balance_ = std::clamp(balance, -100, 100);
  applyAudioFilters();
}

double MpvPlayer::currentPosition() { return hasMedia() ? position_ : 0.0; }

std::optional<double> MpvPlayer::duration() { return hasMedia() ? duration_ : std::nullopt; }

void MpvPlayer::close() {
  url_.clear();
  if (!mpv_.isValid()) return;
  if (!isLoading() && loadedId_ == 0 && startedId_ == 0) return;
  const bool hadMedia = hasMedia() || isLoading();
  // libmpv lets go of the file a moment later, when it has stopped.
  send({"stop"});
  loadRequest_ = 0;
  pendingId_ = startedId_ = loadedId_ = 0;
  clearMedia();
  endedKey_ = key_;
  if (hadMedia) Q_EMIT mediaEnded();
}

void MpvPlayer::setVolume(int volume) {
  if (!mpv_.isValid()) return;
  double value = engineVolume(volume);
  mpv_set_property_async(mpv_.get(), 0, "volume", MPV_FORMAT_DOUBLE, &value);
}

void MpvPlayer::setMuted(bool muted) {
  if (!mpv_.isValid()) return;
  int flag = muted ? 1 : 0;
  mpv_set_property_async(mpv_.get(), 0, "mute", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::setVideoEnabled(bool enabled) {
  if (!mpv_.isValid() || enabled == videoEnabled_) return;
  videoEnabled_ = enabled;
  const char* value = enabled ? "auto" : "no";
  mpv_set_property_async(mpv_.get(), 0, "vid", MPV_FORMAT_STRING, &value);
}

void MpvPlayer::setPictureFillsView(bool fills) {
  if (!mpv_.isValid()) return;
  const char* value = fills ? "no" : "downscale-big";
  mpv_set_property_async(mpv_.get(), 0, "video-unscaled", MPV_FORMAT_STRING, &value);
}

void MpvPlayer::setOverlayText(const QString& text) {
  if (text == overlayText_) return;
  overlayText_ = text;
  sendOverlay();
}

void MpvPlayer::takeOsdArea(const mpv_event_property& property) {
  if (property.format != MPV_FORMAT_NODE || property.data == nullptr) return;
  const auto* node = static_cast<const mpv_node*>(property.data);
  if (node->format != MPV_FORMAT_NODE_MAP) return;
  OsdArea area;
  const mpv_node_list* map = node->u.list;
  for (int i = 0; i < map->num; ++i) {
    const mpv_node& value = map->values[i];
    if (value.format != MPV_FORMAT_INT64) continue;
    const int number = static_cast<int>(std::clamp<std::int64_t>(value.u.int64, 0, 1 << 20));
    const char* key = map->keys[i];
    if (qstrcmp(key, "w") == 0) area.width = number;
    else if (qstrcmp(key, "h") == 0) area.height = number;
    else if (qstrcmp(key, "ml") == 0) area.marginLeft = number;
    else if (qstrcmp(key, "mr") == 0) area.marginRight = number;
    else if (qstrcmp(key, "mt") == 0) area.marginTop = number;
    else if (qstrcmp(key, "mb") == 0) area.marginBottom = number;
  }
  const auto same = [](const OsdArea& a, const OsdArea& b) {
    return a.width == b.width && a.height == b.height && a.marginLeft == b.marginLeft &&
           a.marginRight == b.marginRight && a.marginTop == b.marginTop && a.marginBottom == b.marginBottom;
  };
  if (same(area, osdArea_)) return;
  osdArea_ = area;
  // The line follows the picture: a window going full screen, or a new
  // song of another shape, moves and scales it.
  sendOverlay();
}

void MpvPlayer::sendOverlay() {
  const QByteArray events = bannerAssEvents(overlayText_, osdArea_);
  if (events == overlayEvents_) return;
  overlayEvents_ = events;
  if (events.isEmpty()) {
    send({"osd-overlay", "1", "none", ""});
    return;
  }
  const QByteArray width = QByteArray::number(osdArea_.width);
  const QByteArray height = QByteArray::number(osdArea_.height);
  send({"osd-overlay", "1", "ass-events", events.constData(), width.constData(), height.constData(), "0"});
}

QString loadFailureReason(int mpvError, const QString& openError) {
  switch (mpvError) {
    case MPV_ERROR_LOADING_FAILED:
      if (!openError.isEmpty()) return MpvPlayer::tr("it could not be opened (%1)").arg(openError);
      return MpvPlayer::tr("it could not be opened");
    case MPV_ERROR_UNKNOWN_FORMAT:
      return MpvPlayer::tr("it is not a video or sound file the player can read");
    case MPV_ERROR_NOTHING_TO_PLAY:
      return MpvPlayer::tr("it holds no sound or picture that can be played");
    default:
      return QString::fromUtf8(mpv_error_string(mpvError));
  }
}

bool untaggedShownAsHd(const QByteArray& decodedMatrix, const QByteArray& shownMatrix) {
  return decodedMatrix == "auto" && !shownMatrix.isEmpty() && shownMatrix != "auto" && shownMatrix != "bt.601" &&
         shownMatrix != "rgb";
}

void MpvPlayer::takeColourMatrix() {
  // A CD+G picture is drawn from a colour table: no matrix to correct.
  if (matrixForced_ || cdgSource_ || !untaggedShownAsHd(decodedMatrix_, shownMatrix_)) return;
  // A video that does not say how its colours are coded is read as
  // FFmpeg's encoders write it by default, and as FFmpeg's decoder and the
  // plain mpv player show it: BT.601. libmpv would guess BT.709 from the
  // picture's size, and pure red would come out orange.
  matrixForced_ = true;
  const char* filter = "format=colormatrix=bt.601";
  mpv_set_property_async(mpv_.get(), 0, "vf", MPV_FORMAT_STRING, &filter);
}

// --- Karaoke songs: CD+G pairs, zipped songs, the key, sound tracks -----

void MpvPlayer::prepareSource(const SongSource& source) {
  // Each file is read by its own colour tags again.
  if (matrixForced_) {
    matrixForced_ = false;
    const char* none = "";
    mpv_set_property_async(mpv_.get(), 0, "vf", MPV_FORMAT_STRING, &none);
  }
  cdgSource_ = source.cdg;
  timeFromSound_ = source.cdg && !source.audioFile.isEmpty();
  soundClock_.invalidate();
  pictureClock_.reset();
  if (timeFromSound_) {
    if (!soundClockTimer_) {
      soundClockTimer_ = new QTimer(this);
      connect(soundClockTimer_, &QTimer::timeout, this, [this] {
        if (!hasMedia() || !timeFromSound_) return;
        mpv_get_property_async(mpv_.get(), kSoundClockTag, "audio-pts", MPV_FORMAT_DOUBLE);
        // The sound stopped telling its time (or never did): the picture's
        // last report is the best there is.
        if (!soundClockFresh() && pictureClock_ && *pictureClock_ != position_) takePosition(pictureClock_);
      });
    }
    soundClockTimer_->start(kSoundClockMs);
  } else if (soundClockTimer_) {
    soundClockTimer_->stop();
  }
  if (!audioTracks_.isEmpty()) {
    audioTracks_.clear();
    Q_EMIT audioTracksChanged();
  }
  if (std::exchange(soundOnly_, false)) Q_EMIT soundOnlyChanged(false);
  // The sound file goes as a one-item list: a path may hold the list
  // separator.
  mpv_node item{};
  mpv_node_list list{};
  mpv_node files{};
  files.format = MPV_FORMAT_NODE_ARRAY;
  files.u.list = &list;
  if (!source.audioFile.isEmpty()) {
    item.format = MPV_FORMAT_STRING;
    item.u.string = const_cast<char*>(source.audioFile.constData());
    list.num = 1;
    list.values = &item;
  }
  mpv_set_property_async(mpv_.get(), 0, "audio-files", MPV_FORMAT_NODE, &files);
  const char* leadIn = source.cdg ? kCdgSeekLeadIn : "0";
  mpv_set_property_async(mpv_.get(), 0, "hr-seek-demuxer-offset", MPV_FORMAT_STRING, &leadIn);
  // A new song starts in its original key, at its own tempo.
  if (key_ != 0) {
    key_ = 0;
    Q_EMIT keyChanged(0);
  }
  setTempo(100);
  applyAudioFilters();
}

bool MpvPlayer::handleKaraokeProperty(const mpv_event& event) {
  const auto& property = *static_cast<const mpv_event_property*>(event.data);
  switch (event.reply_userdata) {
    case kTimePos:
      // A CD+G picture's clock stands still while the graphics do; while
      // the sound tells its time, it is the clock. (Some outputs never or
      // only now and then tell it: then the picture's clock is all there
      // is.)
      if (!timeFromSound_) return false;
      pictureClock_ = doubleValue(property);
      return soundClockFresh();
    case kAudioPts:
      if (timeFromSound_ && loadedId_ != 0) {
        if (const std::optional<double> seconds = doubleValue(property)) {
          soundClock_.start();
          takePosition(seconds);
        }
      }
      return true;
    case kTrackList: {
      QList<AudioTrack> tracks;
      bool picture = false;
      if (property.format == MPV_FORMAT_NODE && property.data != nullptr) {
        const auto& node = *static_cast<const mpv_node*>(property.data);
        if (node.format == MPV_FORMAT_NODE_ARRAY) {
          for (int i = 0; i < node.u.list->num; ++i) {
            const mpv_node& entry = node.u.list->values[i];
            if (entry.format != MPV_FORMAT_NODE_MAP) continue;
            AudioTrack track;
            bool audio = false;
            for (int k = 0; k < entry.u.list->num; ++k) {
              const char* key = entry.u.list->keys[k];
              const mpv_node& value = entry.u.list->values[k];
              if (value.format == MPV_FORMAT_STRING) {
                if (qstrcmp(key, "type") == 0) {
                  audio = qstrcmp(value.u.string, "audio") == 0;
                  if (qstrcmp(value.u.string, "video") == 0) picture = true;
                }
                else if (qstrcmp(key, "title") == 0) track.title = QString::fromUtf8(value.u.string);
                else if (qstrcmp(key, "lang") == 0) track.language = QString::fromUtf8(value.u.string);
              } else if (value.format == MPV_FORMAT_INT64 && qstrcmp(key, "id") == 0) {
                track.id = static_cast<int>(value.u.int64);
              } else if (value.format == MPV_FORMAT_FLAG && qstrcmp(key, "selected") == 0) {
                track.selected = value.u.flag != 0;
              }
            }
            if (audio && track.id > 0) tracks.append(track);
          }
        }
      }
      const bool same = tracks.size() == audioTracks_.size() &&
                        std::equal(tracks.begin(), tracks.end(), audioTracks_.begin(), [](const auto& a, const auto& b) {
                          return a.id == b.id && a.title == b.title && a.language == b.language &&
                                 a.selected == b.selected;
                        });
      if (!same) {
        audioTracks_ = tracks;
        Q_EMIT audioTracksChanged();
      }
      const bool soundOnly = !tracks.isEmpty() && !picture;
      if (soundOnly != soundOnly_) {
        soundOnly_ = soundOnly;
        Q_EMIT soundOnlyChanged(soundOnly);
      }
      return true;
    }
    default:
      return false;
  }
}

bool MpvPlayer::soundClockFresh() const {
  return soundClock_.isValid() && !soundClock_.hasExpired(kSoundClockStaleMs);
}

void MpvPlayer::applyAudioFilters() {
  const QString chain = audioFilterChain(balance_, key_, gainDb_);
  if (!mpv_.isValid() || chain == audioFilters_) return;
  audioFilters_ = chain;
  keyCommand_ = 0;
  const QByteArray filters = chain.toUtf8();
  const char* value = filters.constData();
  mpv_set_property_async(mpv_.get(), 0, "af", MPV_FORMAT_STRING, &value);
}

void MpvPlayer::setKey(int semitones) {
  semitones = std::clamp(semitones, kMinKey, kMaxKey);
  if (semitones == key_) return;
  const bool inPlace = key_ != 0 && semitones != 0 && hasMedia() && mpv_.isValid();
  key_ = semitones;
  Q_EMIT keyChanged(key_);
  if (!inPlace) {
    applyAudioFilters();
    return;
  }
  // The key's filter is in the chain already: change it without rebuilding
  // the chain, which would break the sound for a moment.
  changeFilterInPlace(kKeyFilterLabel, kKeyFilterPitchCommand, QByteArray::number(keyPitchScale(key_), 'f', 6));
}

void MpvPlayer::changeFilterInPlace(const char* label, const char* command, const QByteArray& value) {
  const std::uint64_t tag = nextTag();
  if (send({"af-command", label, command, value.constData()}, tag))
    keyCommand_ = tag;
  else
    applyAudioFilters();
}

double MpvPlayer::levellingGain(const QString& url) const {
  if (!levellingOn_ || !gainFor_ || url.isEmpty()) return 0.0;
  const double gain = gainFor_(url);
  return std::isfinite(gain) ? gain : 0.0;
}

void MpvPlayer::setLevelling(std::function<double(const QString& url)> gainFor) { gainFor_ = std::move(gainFor); }

void MpvPlayer::setLevellingOn(bool on) {
  if (on == levellingOn_) return;
  levellingOn_ = on;
  setGainDb(levellingGain(url_));
}

void MpvPlayer::setGainDb(double gainDb) {
  if (gainDb == gainDb_) return;
  const bool inPlace = gainDb_ != 0.0 && gainDb != 0.0 && hasMedia() && mpv_.isValid();
  gainDb_ = gainDb;
  if (!inPlace) {
    applyAudioFilters();
    return;
  }
  changeFilterInPlace(kGainFilterLabel, "volume", gainCommandValue(gainDb_));
}

void MpvPlayer::watchAvSync(bool on) {
  if (!mpv_.isValid()) return;
  avSync_.reset();
  if (on)
    mpv_observe_property(mpv_.get(), kAvSync, "avsync", MPV_FORMAT_DOUBLE);
  else
    mpv_unobserve_property(mpv_.get(), kAvSync);
}

void MpvPlayer::setTempo(int percent) {
  percent = std::clamp(percent, kMinTempo, kMaxTempo);
  if (percent == tempo_) return;
  tempo_ = percent;
  Q_EMIT tempoChanged(tempo_);
  if (!mpv_.isValid()) return;
  // The engine keeps the pitch by itself: it puts its time-stretching
  // filter in the chain for the speed, beside the key's filter.
  double speed = tempo_ / 100.0;
  mpv_set_property_async(mpv_.get(), 0, "speed", MPV_FORMAT_DOUBLE, &speed);
}

void MpvPlayer::setAudioTrack(int id) {
  if (!mpv_.isValid() || !hasMedia() || id <= 0) return;
  // A new track gets a new filter chain, built from the chain last given:
  // bring that up to date with a key changed in place.
  applyAudioFilters();
  std::int64_t track = id;
  mpv_set_property_async(mpv_.get(), 0, "aid", MPV_FORMAT_INT64, &track);
}

}  // namespace melvora
