#include "media/mpvengine.h"

#include <mpv/client.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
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

}  // namespace

mpv_handle* createIsolatedMpv() {
  // libmpv refuses to start unless numbers are read and written in the C
  // locale, and Qt sets the user's locale at start-up.
  std::setlocale(LC_NUMERIC, "C");
  mpv_handle* mpv = mpv_create();
  if (!mpv) return nullptr;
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
  for (const auto& setting : kSettings) mpv_set_option_string(mpv, setting[0], setting[1]);
  return mpv;
}

void destroyMpvInBackground(mpv_handle* mpv) {
  if (mpv == nullptr) return;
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

bool waitForMpvEngines(int timeoutMs) {
  Ending& state = ending();
  std::unique_lock<std::mutex> lock(state.mutex);
  return state.done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return state.count == 0; });
}

}  // namespace melvora
