/*
 * Interprets MCI-style command strings for "mpegvideo" devices, each a libmpv player drawing
 * frames in software into a Qt window. mciSendStringA parses a command, drains every open device's
 * pending libmpv events, then finds the verb's handler in a table. The handler looks the device up
 * by its lower-cased alias and answers with a result code, plus a reply text for status, info and
 * where. MovieDevice keeps its own play state, time format, speed and volumes and pushes them into
 * libmpv as properties and an audio filter. Seeks are tracked until libmpv reports playback
 * restarted.
 */
#include "media/mpvmci.h"

#include "movie/mcierrors.h"
#include "media/moviewindow.h"
#include "media/mpvhandle.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace melvora {

using mci::Command;
using mci::Key;
using mci::Result;
using mci::Verb;

namespace {

constexpr std::uint32_t kOk = mci::code(Result::Success);
constexpr std::uint32_t err(Result result) { return mci::code(result); }

// Volumes run 0-1000 with 1000 full level: applyAudio divides by 10 for libmpv's volume and by
// 1000 for a channel factor, so 500 becomes volume 50 and factor 0.5.
constexpr std::int32_t kMaxVolume = 1000;
// Speeds are thousandths of normal speed: 1000 plays at 1x and this limit at 100x.
constexpr std::int32_t kMaxSpeed = 100000;  // libmpv plays at most 100 times as fast
// The most a seek with "wait" blocks the calling thread for libmpv to restart playback; after it
// the command answers anyway and position still reports the target.
constexpr int kSeekWaitMs = 5000;
// The largest int32; its negation also fits, which the int32 minimum's would not.
constexpr long long kMaxStep = 2147483647;
// Window places beyond these are no screen's; they also keep QRect's
// arithmetic within int.
constexpr int kMaxWindowCoordinate = 100000;
constexpr int kMaxWindowExtent = 32767;
// Used as the picture size, and so the window's and the frame's, when the file reports none.
constexpr QSize kFallbackSize(320, 240);
// Frames are never rendered larger than this in either dimension: a 3840x2160 picture is drawn
// into a 1920x1080 image.
constexpr QSize kLargestFrame(1920, 1080);

std::string decimal(long long value) { return std::to_string(value); }

}  // namespace

// One open "mpegvideo" device: a libmpv player, its software renderer and
// the window the frames go to.
class MovieDevice final : public QObject {
 public:
  enum class State { Stopped, Playing, Paused };

  // libmpv's frame-update callback posts renderUpdate_, which queues renderFrame onto this
  // object's thread; many updates before it runs make one draw.
  MovieDevice() : renderUpdate_(this, [this] { renderFrame(); }) {}
  ~MovieDevice() override;
  MovieDevice(const MovieDevice&) = delete;
  MovieDevice& operator=(const MovieDevice&) = delete;

  std::uint32_t open(const QString& path, const MpvMciOptions& options, QWidget* parent, bool child);

  QWidget* window() const { return window_.data(); }

  // Reads libmpv's pending events; called before every command.
  void drainEvents();

  // Not const: a Playing device whose file has reached its end is switched to Stopped here, so the
  // stored state catches up only when it is asked for.
  State state();
  bool framesFormat() const { return frames_; }
  bool hasFrameRate() const { return fps_ > 0.0; }
  double fps() const { return fps_; }

  // Times in the device's current format.
  long long length() const { return toUnits(duration()); }
  long long position();
  // Both ends count: a value equal to length() is accepted.
  bool inRange(long long units) const { return units >= 0 && units <= length(); }
  // In frames format, units are divided by fps_; callers only reach this with a frame rate known.
  // At 25 fps, 50 frames are 2 s; in milliseconds, 1500 is 1.5 s.
  double toSeconds(long long units) const { return frames_ ? units / fps_ : units / 1000.0; }

  void play(std::optional<double> fromSeconds, bool fullscreen);
  void stop();
  void pause();
  void resume();
  void seek(double seconds, bool wait);
  void step(std::int32_t frames);

  void setFramesFormat(bool frames) { frames_ = frames; }
  void setSpeed(std::int32_t speed);
  std::int32_t speed() const { return speed_; }
  void setChannel(const std::string& channel, bool on);
  bool audioOn() const { return leftOn_ || rightOn_; }
  void setVideo(bool on);
  bool videoOn() const { return videoOn_; }
  void setVolume(Key which, std::int32_t value);
  std::int32_t volume(Key which) const;

  QSize nativeSize() const { return nativeSize_.isValid() ? nativeSize_ : kFallbackSize; }
  QSize windowSize() const { return window_ ? window_->size() : nativeSize(); }
  // False when the device has no window (gone with its parent, or no
  // widgets in this program).
  bool placeWindow(std::optional<QRect> rect);
  bool setWindowState(const std::string& state);
  std::string version() const;

 private:
  void handleEvent(const mpv_event& event);
  void renderFrame();
  void applyAudio();
  double duration() const;
  double number(const char* name, double fallback) const;
  // Rounds to the nearest unit: 1.99 s at 25 fps is 49.75 frames and answers 50.
  long long toUnits(double seconds) const {
    return std::llround(frames_ ? seconds * fps_ : seconds * 1000.0);
  }

  // Ended before the command that closes the device answers.
  MpvHandle mpv_{MpvHandle::Ending::Waiting};
  // Null until open creates it, and set back to null if creation fails; renderFrame and the
  // destructor check it.
  mpv_render_context* render_ = nullptr;
  // Members are destroyed in reverse order, so this goes before mpv_ ends; the destructor body has
  // freed the render context, its only caller, by then.
  QueuedCall renderUpdate_;
  // Becomes null if the window is deleted with its parent widget; every use checks it.
  QPointer<MovieWindow> window_;
  bool topLevel_ = true;
  // Set by the window command so that a later play does not show a window hidden, or a child
  // window minimized, on purpose.
  bool hiddenByCommand_ = false;
  // Reused from frame to frame while the picture size stays the same.
  QImage frame_;

  State state_ = State::Stopped;
  bool frames_ = false;
  // Seconds of the last seek, kept until libmpv's PLAYBACK_RESTART event clears it; position and
  // step use it instead of time-pos, which may still show the old place.
  std::optional<double> seekTarget_;
  // 0 when the file gives no frame rate; hasFrameRate tests this.
  double fps_ = 0.0;
  QSize nativeSize_;
  std::int32_t speed_ = 1000;
  std::int32_t volume_ = kMaxVolume;
  std::int32_t leftVolume_ = kMaxVolume;
  std::int32_t rightVolume_ = kMaxVolume;
  bool leftOn_ = true;
  bool rightOn_ = true;
  bool videoOn_ = true;
};

// The window's pointer is null when there is none or when it went with its parent, and delete then
// does nothing.
MovieDevice::~MovieDevice() {
  // Freed before the engine (a member) ends; no frame callback runs after.
  if (render_ != nullptr) mpv_render_context_free(render_);
  delete window_.data();
}

// Configures and starts the engine, makes the software renderer, loads the file and blocks until
// libmpv has either loaded it or given up. Only then does it read the frame rate and size and
// create the window. Every failure returns an error code; the caller then drops the device and its
// engine.
std::uint32_t MovieDevice::open(const QString& path, const MpvMciOptions& options, QWidget* parent, bool child) {
  if (!mpv_.isValid()) return err(Result::EngineFailure);
  // Kept in a named buffer so the pointer handed to setOption stays valid for all the calls below.
  const QByteArray ao = options.audioOutput.toUtf8();
  // The engine starts paused, seeks exactly to the asked time and loads no subtitles or extra
  // audio by itself. It shows no window of its own, and no cover art as video, since frames only
  // reach the screen through the render context.
  const std::array<std::pair<const char*, const char*>, 8> settings{{
      {"vo", "libmpv"},
      {"ao", ao.constData()},
      {"pause", "yes"},
      {"hr-seek", "yes"},
      {"audio-display", "no"},
      {"sub-auto", "no"},
      {"audio-file-auto", "no"},
      {"force-window", "no"},
  }};
  for (const auto& [name, value] : settings) mpv_.setOption(name, value);
  if (!options.audioFile.isEmpty()) mpv_.setOption("ao-pcm-file", options.audioFile.toUtf8().constData());
  // Applied after the fixed settings, so an extra setting with the same name replaces the fixed
  // value.
  for (const auto& [name, value] : options.extra) mpv_.setOption(name.toUtf8().constData(), value.toUtf8().constData());
  if (!mpv_.initialize()) return err(Result::EngineFailure);

  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  // render_ is set back to null so that the destructor never frees a context that was never made.
  if (mpv_render_context_create(&render_, mpv_.get(), params) < 0) {
    render_ = nullptr;
    return err(Result::EngineFailure);
  }

  // Both only queue work for this thread, which the wait below keeps busy;
  // the first frame is drawn as soon as the open has answered.
  mpv_.setWakeup(this, [this] { drainEvents(); });
  // renderUpdate_ is a member, so the context pointer given to libmpv stays valid for the device's
  // life.
  mpv_render_context_set_update_callback(render_, &QueuedCall::post, &renderUpdate_);

  const QByteArray file = path.toUtf8();
  const char* load[] = {"loadfile", file.constData(), nullptr};
  // A negative result means libmpv refused the command itself; whether the file plays is only
  // known from the events below.
  if (mpv_command(mpv_.get(), load) < 0) return err(Result::CannotPlayFile);

  // The open answers only once the file is known to play (or not).
  QDeadlineTimer deadline(options.openTimeoutMs);
  bool loaded = false;
  while (!loaded) {
    // The remaining time is turned into seconds for libmpv: 2500 ms left waits at most 2.5 s. Past
    // the deadline the open fails.
    const double wait = std::max<qint64>(deadline.remainingTime(), 0) / 1000.0;
    if (deadline.hasExpired()) return err(Result::CannotPlayFile);
    // Events other than these two are read and dropped here. END_FILE before FILE_LOADED means the
    // file could not be played.
    const mpv_event* event = mpv_wait_event(mpv_.get(), wait);
    if (event->event_id == MPV_EVENT_FILE_LOADED) loaded = true;
    if (event->event_id == MPV_EVENT_END_FILE) return err(Result::CannotPlayFile);
  }

  // The demuxer's frame rate is preferred, then the container's; with neither, fps_ stays 0 and
  // frames format and step are refused for this device.
  fps_ = number("current-tracks/video/demux-fps", number("container-fps", 0.0));
  // A missing width or height leaves nativeSize_ invalid, so the 320x240 fallback is used.
  const int w = static_cast<int>(number("current-tracks/video/demux-w", number("width", 0.0)));
  const int h = static_cast<int>(number("current-tracks/video/demux-h", number("height", 0.0)));
  if (w > 0 && h > 0) nativeSize_ = QSize(w, h);

  // The window is a child only with a parent and a child style; without a parent it is always a
  // top-level window.
  topLevel_ = parent == nullptr || !child;
  // Without a QApplication there are no widgets: the device plays unseen.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
    window_ = new MovieWindow(parent, topLevel_ ? Qt::Window : Qt::Widget);
    window_->setWindowTitle(QFileInfo(path).fileName());
    window_->resize(nativeSize());
  }

  // Handles events that arrived while the open waited, such as a playback restart, before the
  // first command.
  drainEvents();
  return kOk;
}

// A failing read or a NaN or infinite value gives `fallback`, which lets lookups nest as open does
// for the frame rate and size.
double MovieDevice::number(const char* name, double fallback) const {
  double value = 0.0;
  if (mpv_get_property(mpv_.get(), name, MPV_FORMAT_DOUBLE, &value) < 0 || !std::isfinite(value)) return fallback;
  return value;
}

double MovieDevice::duration() const { return std::max(number("duration", 0.0), 0.0); }

// A timeout of 0 never blocks; the loop ends at the first MPV_EVENT_NONE, the sign that the queue
// is empty.
void MovieDevice::drainEvents() {
  while (true) {
    const mpv_event* event = mpv_wait_event(mpv_.get(), 0);
    if (event->event_id == MPV_EVENT_NONE) return;
    handleEvent(*event);
  }
}

void MovieDevice::handleEvent(const mpv_event& event) {
  if (event.event_id == MPV_EVENT_PLAYBACK_RESTART) seekTarget_.reset();
}

void MovieDevice::renderFrame() {
  if (render_ == nullptr) return;
  // libmpv can ask for an update without a new frame; only with the FRAME flag set is there
  // anything to draw.
  if ((mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME) == 0) return;
  // Frames are drawn at the picture's own size; the window scales them.
  const QSize size = nativeSize().boundedTo(kLargestFrame).expandedTo(QSize(16, 16));
  if (frame_.size() != size) frame_ = QImage(size, QImage::Format_RGBX8888);
  int dimensions[2] = {size.width(), size.height()};
  std::size_t stride = static_cast<std::size_t>(frame_.bytesPerLine());
  // libmpv's "rgb0" is red, green, blue and one unused byte per pixel, the byte order of Qt's
  // Format_RGBX8888; the stride comes from the image, so padded rows are honoured.
  char format[] = "rgb0";
  mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                               {MPV_RENDER_PARAM_SW_FORMAT, format},
                               {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                               {MPV_RENDER_PARAM_SW_POINTER, frame_.bits()},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  // On a failed render nothing is shown and the window keeps its last frame.
  if (mpv_render_context_render(render_, params) < 0) return;
  if (window_) window_->showFrame(frame_);
}

MovieDevice::State MovieDevice::state() {
  int eof = 0;
  if (state_ == State::Playing && mpv_get_property(mpv_.get(), "eof-reached", MPV_FORMAT_FLAG, &eof) >= 0 && eof != 0)
    state_ = State::Stopped;
  return state_;
}

// A pending seek answers its target; otherwise libmpv's time is clamped to 0..duration, so a
// missing or overshooting time-pos never leaves the valid range.
long long MovieDevice::position() {
  if (seekTarget_) return toUnits(*seekTarget_);
  return toUnits(std::clamp(number("time-pos", 0.0), 0.0, duration()));
}

// The seek is started without waiting, then playback unpauses; the window shows only if the window
// command did not hide it.
void MovieDevice::play(std::optional<double> fromSeconds, bool fullscreen) {
  if (fromSeconds) seek(*fromSeconds, false);
  int no = 0;
  mpv_set_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &no);
  state_ = State::Playing;
  if (window_ && !hiddenByCommand_) {
    // Only a top-level window can go full screen; a child window is just shown.
    if (fullscreen && topLevel_)
      window_->showFullScreen();
    else
      window_->show();
  }
}

// Pauses libmpv and leaves the position where it is; the Stopped state keeps resume from
// restarting it.
void MovieDevice::stop() {
  int yes = 1;
  mpv_set_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &yes);
  state_ = State::Stopped;
}

// Goes through state() so that a file that has played to its end counts as stopped and is not
// marked paused.
void MovieDevice::pause() {
  if (state() != State::Playing) return;
  int yes = 1;
  mpv_set_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &yes);
  state_ = State::Paused;
}

// Only a paused device resumes, and it does so in place and never full screen.
void MovieDevice::resume() {
  if (state_ != State::Paused) return;
  play(std::nullopt, false);
}

// QString::number ignores the user's locale, so the seconds always reach libmpv with a '.' decimal
// point, e.g. 2.5 as "2.500000".
void MovieDevice::seek(double seconds, bool wait) {
  const std::string target = QString::number(seconds, 'f', 6).toStdString();
  const char* args[] = {"seek", target.c_str(), "absolute+exact", nullptr};
  // If libmpv refuses the seek, the earlier target, if any, is left as it was.
  if (mpv_command(mpv_.get(), args) < 0) return;
  seekTarget_ = seconds;
  // Otherwise events are read and handled until PLAYBACK_RESTART clears the target or five seconds
  // pass.
  if (!wait) return;
  QDeadlineTimer deadline(kSeekWaitMs);
  while (seekTarget_ && !deadline.hasExpired()) {
    const mpv_event* event = mpv_wait_event(mpv_.get(), std::max<qint64>(deadline.remainingTime(), 0) / 1000.0);
    handleEvent(*event);
  }
}

// Starts from a pending seek's target so that quick steps add up. At 2.0 s and 25 fps, a step of 5
// goes to 2.2 s; a step of -100 stops at 0.
void MovieDevice::step(std::int32_t frames) {
  const double current = seekTarget_ ? *seekTarget_ : number("time-pos", 0.0);
  const double target = std::clamp(current + frames / fps_, 0.0, duration());
  int yes = 1;
  mpv_set_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &yes);
  seek(target, false);
  state_ = State::Paused;
}

// The stored value is what status reports; libmpv gets it as a factor, 2000 becoming 2.0.
void MovieDevice::setSpeed(std::int32_t speed) {
  speed_ = speed;
  double factor = speed / 1000.0;
  mpv_set_property(mpv_.get(), "speed", MPV_FORMAT_DOUBLE, &factor);
}

// Any channel name other than "left" or "right" sets both.
void MovieDevice::setChannel(const std::string& channel, bool on) {
  if (channel != "right") leftOn_ = on;
  if (channel != "left") rightOn_ = on;
  applyAudio();
}

void MovieDevice::setVolume(Key which, std::int32_t value) {
  if (which == Key::LeftVolume)
    leftVolume_ = value;
  else if (which == Key::RightVolume)
    rightVolume_ = value;
  else
    volume_ = value;
  applyAudio();
}

std::int32_t MovieDevice::volume(Key which) const {
  if (which == Key::LeftVolume) return leftVolume_;
  if (which == Key::RightVolume) return rightVolume_;
  return volume_;
}

// The master volume sets libmpv's volume, and each side's volume scales its own recorded channel.
// Mute is used only when both channels are off. With volume 500, left 1000 on and right off,
// libmpv gets volume 50 and a mix of left 1 and right 0. With both sides at 1000 and on, the
// filter is empty and libmpv's filter chain is cleared.
void MovieDevice::applyAudio() {
  int mute = audioOn() ? 0 : 1;
  mpv_set_property(mpv_.get(), "mute", MPV_FORMAT_FLAG, &mute);
  double level = volume_ / 10.0;
  mpv_set_property(mpv_.get(), "volume", MPV_FORMAT_DOUBLE, &level);
  ChannelMix mix;
  mix.leftFromLeft = leftOn_ ? leftVolume_ / 1000.0 : 0.0;
  mix.rightFromRight = rightOn_ ? rightVolume_ / 1000.0 : 0.0;
  const std::string filter = channelMixFilter(mix).toStdString();
  mpv_set_property_string(mpv_.get(), "af", filter.c_str());
}

// Turning video off also shows an empty frame, so the last picture does not stay on screen.
void MovieDevice::setVideo(bool on) {
  if (videoOn_ == on) return;
  videoOn_ = on;
  mpv_set_property_string(mpv_.get(), "vid", on ? "auto" : "no");
  if (!on && window_) window_->showFrame(QImage());
}

bool MovieDevice::placeWindow(std::optional<QRect> rect) {
  if (!window_) return false;
  if (rect)
    window_->setGeometry(*rect);
  else
    window_->resize(nativeSize());
  return true;
}

// Any state other than "hide", or "minimized" on a child window, clears hiddenByCommand_, so the
// next play shows the window again.
bool MovieDevice::setWindowState(const std::string& state) {
  if (!window_) return false;
  hiddenByCommand_ = state == "hide" || (state == "minimized" && !topLevel_);
  if (state == "hide")
    window_->hide();
  else if (state == "show")
    window_->show();
  else if (!topLevel_)
    // A child window has no states of its own: restore and maximize show it.
    window_->setVisible(state != "minimized");
  else if (state == "minimized")
    window_->showMinimized();
  else if (state == "maximized")
    window_->showMaximized();
  else
    window_->showNormal();
  return true;
}

// The text libmpv returns is copied before mpv_free releases it; without it the answer is "mpv".
std::string MovieDevice::version() const {
  char* text = mpv_get_property_string(mpv_.get(), "mpv-version");
  std::string result = text != nullptr ? text : "mpv";
  mpv_free(text);
  return result;
}

// ---- the interpreter ----------------------------------------------------

MpvMci::MpvMci(MpvMciOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

MpvMci::~MpvMci() = default;

// A linear search of the table; a verb with no entry gives null, which mciSendStringA answers as
// an unknown command.
MpvMci::Handler MpvMci::handlerFor(Verb verb) {
  static const std::array<std::pair<Verb, Handler>, 15> table{{
      {Verb::Open, &MpvMci::doOpen},
      {Verb::Close, &MpvMci::doClose},
      {Verb::Play, &MpvMci::doPlay},
      {Verb::Stop, &MpvMci::doStop},
      {Verb::Pause, &MpvMci::doPause},
      {Verb::Resume, &MpvMci::doResume},
      {Verb::Seek, &MpvMci::doSeek},
      {Verb::Step, &MpvMci::doStep},
      {Verb::Set, &MpvMci::doSet},
      {Verb::SetAudio, &MpvMci::doSetAudio},
      {Verb::Status, &MpvMci::doStatus},
      {Verb::Info, &MpvMci::doInfo},
      {Verb::Where, &MpvMci::doWhere},
      {Verb::Put, &MpvMci::doPut},
      {Verb::Window, &MpvMci::doWindow},
  }};
  for (const auto& [v, handler] : table)
    if (v == verb) return handler;
  return nullptr;
}

// Handlers run only for commands that parse, after every device has handled its pending events, so
// state and position reflect what libmpv has reported. The reply is written to the caller's buffer
// only for status, info and where, and only on success.
std::uint32_t MpvMci::mciSendStringA(const char* command, char* returnBuffer, std::uint32_t returnLength,
                                     std::intptr_t /*callbackWindow: no notifications are sent*/) {
  if (command == nullptr) return err(Result::EmptyCommand);
  const mci::ParseResult parsed = mci::parseCommand(command);
  if (parsed.error != kOk) return parsed.error;
  for (auto& [alias, device] : devices_) device->drainEvents();
  const Handler handler = handlerFor(parsed.command.verb);
  if (handler == nullptr) return err(Result::UnknownCommand);
  std::string reply;
  const std::uint32_t result = (this->*handler)(parsed.command, reply);
  if (result != kOk) return result;
  const Verb verb = parsed.command.verb;
  if (verb == Verb::Status || verb == Verb::Info || verb == Verb::Where)
    return mci::writeReply(reply, returnBuffer, returnLength);
  return kOk;
}

bool MpvMci::mciGetErrorStringA(std::uint32_t code, char* buffer, std::uint32_t length) {
  return mci::writeErrorText(code, buffer, length);
}

// Aliases are stored lower-cased, so the lookup ignores case; null when there is no such device or
// it has no window.
QWidget* MpvMci::movieWindow(const QString& alias) const {
  const auto found = devices_.find(mci::lowerAscii(alias.toStdString()));
  return found == devices_.end() ? nullptr : found->second->window();
}

// `error` is written only when no device is found; a name of "cdaudio" gets the no-CD-drive code
// instead of device-not-open.
MovieDevice* MpvMci::device(const Command& command, std::uint32_t& error) const {
  const std::string name = mci::lowerAscii(command.device);
  const auto found = devices_.find(name);
  if (found != devices_.end()) return found->second.get();
  error = name == "cdaudio" ? err(Result::NoCdDrive) : err(Result::DeviceNotOpen);
  return nullptr;
}

// The element is the file path, and the alias defaults to it, lower-cased. "all" and "cdaudio"
// can't be aliases, since commands give them meanings of their own.
std::uint32_t MpvMci::doOpen(const Command& command, std::string&) {
  const std::string element = command.device;
  const mci::Value* type = command.value(Key::Type);
  const std::string typeName = type != nullptr ? mci::lowerAscii(type->word) : std::string();
  if (typeName == "cdaudio" || (type == nullptr && mci::lowerAscii(element) == "cdaudio"))
    return err(Result::NoCdDrive);
  if (type != nullptr && typeName != "mpegvideo") return err(Result::UnsupportedDeviceType);

  const mci::Value* aliasValue = command.value(Key::Alias);
  const std::string alias = mci::lowerAscii(aliasValue != nullptr ? aliasValue->word : element);
  if (alias.empty() || alias == "all" || alias == "cdaudio") return err(Result::BadAlias);
  if (devices_.count(alias) != 0) return err(Result::AliasInUse);

  QWidget* parent = nullptr;
  // A parent handle of 0 means no parent.
  if (const mci::Value* handle = command.value(Key::Parent); handle != nullptr && *handle->number != 0) {
    // Handles are 32-bit values; a negative one is the same bits.
    parent = QWidget::find(static_cast<WId>(static_cast<std::uint32_t>(*handle->number)));
    if (parent == nullptr) return err(Result::WindowNotFound);
  }
  bool child = true;
  // A numeric style counts as child only with the 0x40000000 bit set; a word style only when it is
  // "child". Without a style the window is a child, if it has a parent.
  if (const mci::Value* style = command.value(Key::Style)) {
    constexpr std::int32_t kChildStyleBit = 0x40000000;
    child = style->number ? (*style->number & kChildStyleBit) != 0 : style->word == "child";
  }

  const QString path = QString::fromUtf8(element);
  const QFileInfo info(path);
  // The file is checked before an engine is made for it.
  if (!info.exists()) return err(Result::FileNotFound);
  if (!info.isFile()) return err(Result::CannotPlayFile);

  // The device is stored only after it opens, so a failed open leaves no entry and its destructor
  // ends the engine.
  auto device = std::make_unique<MovieDevice>();
  const std::uint32_t result = device->open(path, options_, parent, child);
  if (result != kOk) return result;
  devices_.emplace(alias, std::move(device));
  return kOk;
}

// Erasing destroys the device, which frees its renderer and window and ends its engine before this
// returns.
std::uint32_t MpvMci::doClose(const Command& command, std::string&) {
  if (command.deviceIsAll) {
    devices_.clear();
    return kOk;
  }
  std::uint32_t error = kOk;
  if (device(command, error) == nullptr) return error;
  devices_.erase(mci::lowerAscii(command.device));
  return kOk;
}

// A from position is in the device's current time format and must lie within 0..length.
std::uint32_t MpvMci::doPlay(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = device(command, error);
  if (movie == nullptr) return error;
  std::optional<double> from;
  if (const mci::Value* value = command.value(Key::From)) {
    if (!movie->inRange(*value->number)) return err(Result::OutOfRange);
    from = movie->toSeconds(*value->number);
  }
  movie->play(from, command.has(Key::Fullscreen));
  return kOk;
}

namespace {

// Runs `action` on the named device, or on every open one for "all".
template <typename Devices, typename Action>
std::uint32_t forDevices(const Command& command, Devices& devices, MovieDevice* single, std::uint32_t error,
                         Action action) {
  // For "all" the action runs on every open device and succeeds even when none is open; otherwise
  // a missing device returns the lookup's error.
  if (command.deviceIsAll) {
    for (auto& entry : devices) action(*entry.second);
    return kOk;
  }
  if (single == nullptr) return error;
  action(*single);
  return kOk;
}

}  // namespace

std::uint32_t MpvMci::doStop(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = command.deviceIsAll ? nullptr : device(command, error);
  return forDevices(command, devices_, movie, error, [](MovieDevice& d) { d.stop(); });
}

std::uint32_t MpvMci::doPause(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = command.deviceIsAll ? nullptr : device(command, error);
  return forDevices(command, devices_, movie, error, [](MovieDevice& d) { d.pause(); });
}

std::uint32_t MpvMci::doResume(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = command.deviceIsAll ? nullptr : device(command, error);
  return forDevices(command, devices_, movie, error, [](MovieDevice& d) { d.resume(); });
}

// "to end" seeks to the length; a number must be within range; any other word gives 0 s. The
// device is stopped first, so it stays paused at the new place.
std::uint32_t MpvMci::doSeek(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = device(command, error);
  if (movie == nullptr) return error;
  const mci::Value* to = command.value(Key::To);
  double seconds = 0.0;
  if (to->number) {
    if (!movie->inRange(*to->number)) return err(Result::OutOfRange);
    seconds = movie->toSeconds(*to->number);
  } else if (to->word == "end") {
    seconds = movie->toSeconds(movie->length());
  }
  movie->stop();
  movie->seek(seconds, command.has(Key::Wait));
  return kOk;
}

// Steps one frame unless "by" is given; "reverse" negates. The count is clamped to the int32
// range, so 3000000000 becomes 2147483647.
std::uint32_t MpvMci::doStep(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = device(command, error);
  if (movie == nullptr) return error;
  if (!movie->hasFrameRate()) return err(Result::NoFrameRate);
  long long frames = 1;
  if (const mci::Value* by = command.value(Key::By)) frames = *by->number;
  if (command.has(Key::Reverse)) frames = -frames;
  // A reversed minimum would not fit; the step stops at either end anyway.
  frames = std::clamp<long long>(frames, -kMaxStep, kMaxStep);
  movie->step(static_cast<std::int32_t>(frames));
  return kOk;
}

// Door commands are refused and speeds must be within 1..100000. Frames format needs a frame rate
// on the named device, or on every device for "all". Only then does anything change.
std::uint32_t MpvMci::doSet(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = command.deviceIsAll ? nullptr : device(command, error);
  if (!command.deviceIsAll && movie == nullptr) return error;
  // Every value is checked before anything changes.
  if (command.has(Key::Door)) return err(Result::UnsupportedFunction);
  const mci::Value* format = command.value(Key::TimeFormat);
  const bool frames = format != nullptr && format->word == "frames";
  const mci::Value* speed = command.value(Key::Speed);
  if (speed != nullptr && (*speed->number < 1 || *speed->number > kMaxSpeed)) return err(Result::OutOfRange);
  if (frames) {
    if (command.deviceIsAll) {
      for (auto& entry : devices_)
        if (!entry.second->hasFrameRate()) return err(Result::NoFrameRate);
    } else if (!movie->hasFrameRate()) {
      return err(Result::NoFrameRate);
    }
  }
  return forDevices(command, devices_, movie, error, [&](MovieDevice& d) {
    // A time format other than "frames" sets milliseconds.
    if (format != nullptr) d.setFramesFormat(frames);
    if (speed != nullptr) d.setSpeed(*speed->number);
    // The audio clause holds the channel word, then on or off.
    if (const mci::Clause* audio = command.find(Key::Audio))
      d.setChannel(audio->values[0].word, audio->values[1].word == "on");
    if (const mci::Value* video = command.value(Key::Video)) d.setVideo(video->word == "on");
  });
}

// Each given value is checked and applied in turn, in the order volume, left, right.
std::uint32_t MpvMci::doSetAudio(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = device(command, error);
  if (movie == nullptr) return error;
  for (Key which : {Key::Volume, Key::LeftVolume, Key::RightVolume}) {
    if (const mci::Value* value = command.value(which)) {
      if (*value->number < 0 || *value->number > kMaxVolume) return err(Result::OutOfRange);
      movie->setVolume(which, *value->number);
    }
  }
  return kOk;
}

// Each clause overwrites the reply, so with several clauses the last one answered wins; an unknown
// key leaves the reply as it was. Frame rates are reported in thousandths: 25 fps as 25000 and
// 29.97 as 29970.
std::uint32_t MpvMci::doStatus(const Command& command, std::string& reply) {
  std::uint32_t error = kOk;
  MovieDevice* movie = device(command, error);
  if (movie == nullptr) return error;
  const auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
  for (const mci::Clause& clause : command.clauses) {
    switch (clause.key) {
      case Key::Mode:
        switch (movie->state()) {
          case MovieDevice::State::Playing: reply = "playing"; break;
          case MovieDevice::State::Paused: reply = "paused"; break;
          case MovieDevice::State::Stopped: reply = "stopped"; break;
        }
        break;
      case Key::Length: reply = decimal(movie->length()); break;
      case Key::Position: reply = decimal(movie->position()); break;
      case Key::Ready: reply = "true"; break;
      case Key::Volume:
      case Key::LeftVolume:
      case Key::RightVolume: reply = decimal(movie->volume(clause.key)); break;
      case Key::Speed: reply = decimal(movie->speed()); break;
      case Key::FrameRate:
      case Key::NominalFrameRate: reply = decimal(std::llround(movie->fps() * 1000.0)); break;
      case Key::TimeFormat: reply = movie->framesFormat() ? "frames" : "milliseconds"; break;
      case Key::Audio: reply = onOff(movie->audioOn()); break;
      case Key::Video: reply = onOff(movie->videoOn()); break;
      case Key::BitsPerPel: reply = "24"; break;
      case Key::MonitorInput: reply = "file"; break;
      case Key::MonitorOutput: reply = "window"; break;
      default: break;
    }
  }
  return kOk;
}

std::uint32_t MpvMci::doInfo(const Command& command, std::string& reply) {
  std::uint32_t error = kOk;
  MovieDevice* movie = device(command, error);
  if (movie == nullptr) return error;
  reply = command.has(Key::Product) ? std::string("Melvora movie device (libmpv)") : movie->version();
  return kOk;
}

// The origin is always 0 0; "source" reports the picture's size, otherwise the window's.
std::uint32_t MpvMci::doWhere(const Command& command, std::string& reply) {
  std::uint32_t error = kOk;
  MovieDevice* movie = device(command, error);
  if (movie == nullptr) return error;
  const QSize size = command.has(Key::Source) ? movie->nativeSize() : movie->windowSize();
  reply = "0 0 " + decimal(size.width()) + " " + decimal(size.height());
  return kOk;
}

// With "at", the place is checked first: coordinates must lie within ±100000 and sizes within
// 1..32767, so a width of 0 is out of range. Without "at", the window is resized to the picture's
// size.
std::uint32_t MpvMci::doPut(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = device(command, error);
  if (movie == nullptr) return error;
  if (const mci::Clause* at = command.find(Key::WindowAt)) {
    const std::int32_t x = *at->values[0].number;
    const std::int32_t y = *at->values[1].number;
    const std::int32_t w = *at->values[2].number;
    const std::int32_t h = *at->values[3].number;
    // Compared without negating: the most negative int has no positive twin.
    const auto coordinateOk = [](std::int32_t v) { return v >= -kMaxWindowCoordinate && v <= kMaxWindowCoordinate; };
    if (!coordinateOk(x) || !coordinateOk(y) || w < 1 || h < 1 || w > kMaxWindowExtent || h > kMaxWindowExtent)
      return err(Result::OutOfRange);
    return movie->placeWindow(QRect(x, y, w, h)) ? kOk : err(Result::UnsupportedFunction);
  }
  return movie->placeWindow(std::nullopt) ? kOk : err(Result::UnsupportedFunction);
}

// The window's state comes from the state clause; a device without a window answers unsupported
// function.
std::uint32_t MpvMci::doWindow(const Command& command, std::string&) {
  std::uint32_t error = kOk;
  MovieDevice* movie = device(command, error);
  if (movie == nullptr) return error;
  return movie->setWindowState(command.value(Key::State)->word) ? kOk : err(Result::UnsupportedFunction);
}

}  // namespace melvora
