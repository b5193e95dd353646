/*
 * Wraps one libmpv handle, created with the program's isolated settings, and builds the audio
 * filter strings the players hand to libmpv. A handle is only created when numbers are in the C
 * locale, and a failed initialize destroys it, so a null handle turns every later call into a
 * no-op. setWakeup routes libmpv's wakeup callback, which may come from any thread, through a
 * QueuedCall that posts one coalesced call to the receiver's thread. end removes that callback,
 * then destroys the engine either inline or on a detached thread counted in a shared tally, which
 * waitForMpvEngines waits on for a bounded time.
 */
#include "media/mpvhandle.h"

#include <QMetaObject>
#include <QObject>
#include <QStringList>
#include <QtGlobal>

#include <mpv/client.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace melvora {

namespace {

struct Ending {
  std::mutex mutex;
  std::condition_variable done;
  int count = 0;
};

// Never destroyed: a thread still ending an engine at the program's exit
// may touch it after static destruction.
Ending& ending() {
  static Ending* const instance = new Ending;
  return *instance;
}

// The count rises before the thread starts, so waitForMpvEngines cannot see zero while an engine
// is still being handed over.
void destroyInBackground(mpv_handle* mpv) {
  Ending& state = ending();
  {
    const std::lock_guard<std::mutex> lock(state.mutex);
    ++state.count;
  }
  std::thread([mpv, &state] {
    mpv_terminate_destroy(mpv);
    const std::lock_guard<std::mutex> lock(state.mutex);
    --state.count;
    state.done.notify_all();
  }).detach();
}

// This only reads the numeric locale and does not change it; a null answer counts as not C.
bool numbersInCLocale() {
  const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
  return numeric != nullptr && std::strcmp(numeric, "C") == 0;
}

}  // namespace

QueuedCall::QueuedCall(QObject* receiver, std::function<void()> call)
    : receiver_(receiver), call_(std::move(call)) {}

void QueuedCall::post() {
  // Posts are coalesced: while one call is queued, further posts return at once.
  if (queued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      receiver_,
      [this] {
        // The flag is cleared before call_ runs, so a wakeup that arrives during the drain queues
        // one more call and no event is left waiting.
        queued_ = false;
        call_();
      },
      Qt::QueuedConnection);
}

// The plain-function form libmpv's callback needs, with the QueuedCall as its context.
void QueuedCall::post(void* context) { static_cast<QueuedCall*>(context)->post(); }

MpvHandle::MpvHandle(Ending ending) : ending_(ending) {
  if (!numbersInCLocale()) {
    qWarning("libmpv not started: numbers are not in the C locale (LC_NUMERIC)");
    return;
  }
  mpv_ = mpv_create();
  if (!mpv_) return;
  static constexpr const char* kSettings[][2] = {
      {"config", "no"},
      {"load-scripts", "no"},
      {"ytdl", "no"},
      {"osc", "no"},
      {"load-stats-overlay", "no"},
      {"load-osd-console", "no"},
      {"load-auto-profiles", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"input-terminal", "no"},
      {"input-media-keys", "no"},
      {"terminal", "no"},
      {"resume-playback", "no"},
      {"save-position-on-quit", "no"},
      {"osd-level", "0"},
      // Stay alive without media, and keep a finished file loaded so its
      // length stays readable.
      {"idle", "yes"},
      {"keep-open", "yes"},
  };
  // An option this build of libmpv lacks (osc without Lua) is skipped.
  for (const auto& setting : kSettings) setOption(setting[0], setting[1]);
}

MpvHandle::~MpvHandle() { end(); }

void MpvHandle::setOption(const char* name, const char* value) {
  if (mpv_) mpv_set_option_string(mpv_, name, value);
}

bool MpvHandle::initialize() {
  if (!mpv_) return false;
  // mpv_initialize returns a negative error code on failure.
  if (mpv_initialize(mpv_) >= 0) return true;
  // A core that never started has no threads to wait for.
  mpv_terminate_destroy(mpv_);
  mpv_ = nullptr;
  return false;
}

void MpvHandle::setWakeup(QObject* receiver, std::function<void()> drain) {
  if (!mpv_) return;
  // The callback is cleared before wakeup_ is replaced, so libmpv cannot post through a QueuedCall
  // that is being freed.
  mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
  wakeup_ = std::make_unique<QueuedCall>(receiver, std::move(drain));
  mpv_set_wakeup_callback(mpv_, &QueuedCall::post, wakeup_.get());
}

void MpvHandle::end() {
  if (!mpv_) return;
  // No wakeup may reach the owner once it is gone; a drain already queued
  // is dropped with the owner.
  mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
  if (ending_ == Ending::InBackground)
    destroyInBackground(mpv_);
  else
    mpv_terminate_destroy(mpv_);
  // The handle is reset to null, so a second end, or the destructor after an explicit end, does
  // nothing.
  mpv_ = nullptr;
}

bool waitForMpvEngines(int timeoutMs) {
  Ending& state = ending();
  std::unique_lock<std::mutex> lock(state.mutex);
  return state.done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state.count == 0; });
}

namespace {

// One speaker's share of the two recorded channels, as pan writes it.
QString speakerTerm(double fromLeft, double fromRight) {
  const auto term = [](double gain, const char* channel) {
    // A share of 1 is written as the bare channel name; any other share gets three decimals, as in
    // 0.250*c1.
    if (gain == 1.0) return QString::fromLatin1(channel);
    return QStringLiteral("%1*%2").arg(gain, 0, 'f', 3).arg(QString::fromLatin1(channel));
  };
  // A speaker with no share from the right takes only c0, at zero or more; with no share from the
  // left it takes only c1.
  if (fromRight <= 0.0) return term(std::max(fromLeft, 0.0), "c0");
  if (fromLeft <= 0.0) return term(fromRight, "c1");
  return term(fromLeft, "c0") + QLatin1Char('+') + term(fromRight, "c1");
}

}  // namespace

QString channelMixFilter(const ChannelMix& mix) {
  const ChannelMix asRecorded;
  // A mix equal to a default-built ChannelMix gives an empty string, so no filter is added.
  if (mix.leftFromLeft == asRecorded.leftFromLeft && mix.leftFromRight == asRecorded.leftFromRight &&
      mix.rightFromLeft == asRecorded.rightFromLeft && mix.rightFromRight == asRecorded.rightFromRight)
    return QString();
  // The audio is set to a stereo layout first, so pan always has the two channels it names.
  return QStringLiteral("lavfi=[aformat=channel_layouts=stereo,pan=stereo|c0=%1|c1=%2]")
      .arg(speakerTerm(mix.leftFromLeft, mix.leftFromRight), speakerTerm(mix.rightFromLeft, mix.rightFromRight));
}

QString balanceAudioFilter(int balance) {
  balance = std::clamp(balance, -100, 100);
  // With balance -40, blend is 0.4: the right speaker plays 0.6 of the right channel plus 0.4 of
  // the left, and the left speaker is unchanged. At -100 both speakers carry only the left
  // channel.
  const double blend = std::abs(balance) / 100.0;
  ChannelMix mix;
  if (balance < 0) {
    mix.rightFromRight = 1.0 - blend;
    mix.rightFromLeft = blend;
  } else if (balance > 0) {
    mix.leftFromLeft = 1.0 - blend;
    mix.leftFromRight = blend;
  }
  return channelMixFilter(mix);
}

double engineVolume(int volume) {
  // libmpv's gain is (volume / 100)^3.
  return 100.0 * std::cbrt(std::clamp(volume, 0, 100) / 100.0);
}

int playerVolume(double engineVolume) {
  // This is the inverse of engineVolume: 79.37 gives 50, and the result is clamped to the range
  // 0-100.
  const double gain = std::pow(std::max(engineVolume, 0.0) / 100.0, 3.0);
  return static_cast<int>(std::lround(std::clamp(gain * 100.0, 0.0, 100.0)));
}

double keyPitchScale(int semitones) {
  // Each semitone multiplies the pitch by the twelfth root of 2, so 12 semitones doubles it.
  return std::pow(2.0, std::clamp(semitones, kMinKey, kMaxKey) / 12.0);
}

QByteArray gainCommandValue(double gainDb) {
  // A gain that is not finite becomes 0, so -6.5 gives "-6.50dB" and NaN gives "0.00dB".
  return QByteArray::number(std::isfinite(gainDb) ? gainDb : 0.0, 'f', 2) + "dB";
}

QString gainFilter(double gainDb) {
  return QStringLiteral("@%1:lavfi-volume=volume=%2")
      .arg(QLatin1String(kGainFilterLabel), QString::fromLatin1(gainCommandValue(gainDb)));
}

QString audioFilterChain(int balance, int semitones, double gainDb) {
  // The order is channel mix, then gain, then key; each step is left out when it changes nothing,
  // so all-neutral settings give an empty chain.
  QStringList chain;
  const QString channels = balanceAudioFilter(balance);
  if (!channels.isEmpty()) chain.append(channels);
  if (std::isfinite(gainDb) && gainDb != 0.0) chain.append(gainFilter(gainDb));
  if (std::clamp(semitones, kMinKey, kMaxKey) != 0)
    chain.append(QStringLiteral("@%1:lavfi-rubberband=pitch=%2:pitchq=consistency")
                     .arg(QLatin1String(kKeyFilterLabel))
                     .arg(keyPitchScale(semitones), 0, 'f', 6));
  return chain.join(QLatin1Char(','));
}

}  // namespace melvora
