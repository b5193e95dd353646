// Karaoke songs in the shown player window: opening a CD+G pair, and the
// same pair in a zip, to its first frame drawn (median), against an
// ordinary video clip opened the same way in the same run; the process's
// CPU while a song plays with the key moved against the original key; and
// the time a sound-track switch takes to be reported.
#include "bench/support/measure.h"
#include "media/mpvvideowidget.h"
#include "platform/freememory.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "tests/support/quietplayer.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/testmedia.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 7;
// Seconds of playing measured for each key.
constexpr double kCpuSeconds = 20.0;

using melvora::bench::waitFor;

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program sets itself up before its first thread.
  melvora::returnLargeBlocksWhenFreed();
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // as the program does, for libmpv
  QTemporaryDir dir;
  const QDir d(dir.path());
  const QString cdg = d.filePath(QStringLiteral("Song.cdg"));
  const QString longCdg = d.filePath(QStringLiteral("Long.cdg"));
  const QString zip = d.filePath(QStringLiteral("Song.zip"));
  melvora::test::ClipRecipe spec;
  spec.seconds = 5.0;
  const QString clip = melvora::test::makeClip(dir.path(), QStringLiteral("clip"), spec);
  const QString two = melvora::test::makeTwoTrackFile(dir.path(), QStringLiteral("two"), 440, 660, kCpuSeconds + 10);
  if (!melvora::test::writeCdg(cdg, {kCpuSeconds + 10}) ||
      melvora::test::makeTone(dir.path(), QStringLiteral("Song"), 440, kCpuSeconds + 10).isEmpty() ||
      !melvora::test::writeZip(zip, {{"Song.cdg", cdg}, {"Song.mp3", d.filePath(QStringLiteral("Song.mp3"))}}) ||
      !melvora::test::writeCdg(longCdg, {240.0}) ||
      melvora::test::makeTone(dir.path(), QStringLiteral("Long"), 440, 240.0).isEmpty() || clip.isEmpty() ||
      two.isEmpty())
    return 1;

  melvora::MpvPlayer::Options options = melvora::test::quietPlayer();
  // Where the time of a load goes: libmpv's own log, timestamped, at debug.
  if (qEnvironmentVariableIsSet("MELVORA_KARAOKE_MPV_LOG"))
    options.extra.append({QStringLiteral("log-file"), qEnvironmentVariable("MELVORA_KARAOKE_MPV_LOG")});
  melvora::PlayerHost host(options);
  host.show(nullptr);
  melvora::DisplayK* window = host.window();
  if (!waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10000)) return 1;
  melvora::MpvPlayer& player = window->WindowsMediaPlayer1->player();
  int frames = 0;
  QObject::connect(&window->WindowsMediaPlayer1->video(), &melvora::MpvVideoWidget::firstFrameDrawn,
                   [&] { ++frames; });

  // Each run's time to the file loaded and to its first frame, on stderr.
  const bool trace = qEnvironmentVariableIsSet("MELVORA_KARAOKE_TRACE");
  double loadedMs = 0.0;
  QElapsedTimer loadTimer;
  QObject::connect(&player, &melvora::MpvPlayer::mediaLoaded,
                   [&] { loadedMs = static_cast<double>(loadTimer.nsecsElapsed()) / 1e6; });
  auto firstFrameMs = [&](const QString& path) {
    std::vector<double> times;
    for (int run = 0; run < kRuns + 1; ++run) {
      // As between two songs of a night: the song before has played long
      // enough for its memory to go back to the system, so the next one
      // opens into heaps it has to grow again.
      waitFor([] { return false; }, melvora::kMemoryReturnDelayMs + 500);
      player.close();
      waitFor([] { return false; }, 100);
      frames = 0;
      QElapsedTimer timer;
      timer.start();
      loadTimer.start();
      player.setURL(path);
      if (!waitFor([&] { return frames > 0; }, 10000)) return -1.0;
      const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      if (run > 0) times.push_back(ms);
      if (trace)
        std::fprintf(stderr, "# %s run %d: loaded %.1f ms, first frame %.1f ms\n",
                     qPrintable(QFileInfo(path).fileName()), run, loadedMs, ms);
    }
    return melvora::bench::median(times);
  };
  const double video = firstFrameMs(clip);
  const double pair = firstFrameMs(cdg);
  const double zipped = firstFrameMs(zip);
  if (video < 0 || pair < 0 || zipped < 0) {
    std::fprintf(stderr, "no frame drawn\n");
    return 1;
  }
  std::printf("video_first_frame_ms: %.1f\n", video);
  std::printf("cdg_first_frame_ms: %.1f\n", pair);
  std::printf("zip_first_frame_ms: %.1f\n", zipped);
  std::printf("cdg_to_video_first_frame_ratio: %.2f\n", pair / video);
  std::printf("zip_to_video_first_frame_ratio: %.2f\n", zipped / video);
  if (qEnvironmentVariableIsSet("MELVORA_KARAOKE_FIRST_FRAMES_ONLY")) return 0;

  // A seek late into a four-minute pair, which redraws the picture from the
  // song's start, until the clock shows the target.
  std::vector<double> seeks;
  player.setURL(longCdg);
  if (!waitFor([&] { return player.currentPosition() > 0.5; }, 10000)) return 1;
  for (int run = 0; run < kRuns; ++run) {
    const double target = 200.0 + run * 5.0;
    QElapsedTimer timer;
    timer.start();
    player.seek(target);
    if (!waitFor([&] { return player.currentPosition() >= target && player.currentPosition() < target + 2.0; }, 10000))
      return 1;
    seeks.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    player.seek(10.0);
    waitFor([&] { return player.currentPosition() < 12.0; }, 10000);
  }
  std::printf("cdg_late_seek_ms: %.1f\n", melvora::bench::median(seeks));

  // CPU of the whole process while the pair plays, original key and +2.
  auto cpuPercent = [&](int key) {
    player.setURL(cdg);
    if (!waitFor([&] { return player.currentPosition() > 0.5; }, 10000)) return -1.0;
    player.setKey(key);
    waitFor([] { return false; }, 500);
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    melvora::bench::idle(static_cast<int>(kCpuSeconds * 1000));
    return 100.0 * (cpuSeconds() - cpu0) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
  };
  const double plain = cpuPercent(0);
  const double shifted = cpuPercent(2);
  if (plain < 0 || shifted < 0) return 1;
  std::printf("key0_cpu_percent: %.1f\n", plain);
  std::printf("key_cpu_percent: %.1f\n", shifted);
  std::printf("key_cpu_extra_percent: %.1f\n", shifted - plain);

  // A switch of sound tracks, until the engine reports the new one chosen.
  std::vector<double> switches;
  player.setURL(two);
  if (!waitFor([&] { return player.audioTracks().size() == 2 && player.currentPosition() > 0.5; }, 10000)) return 1;
  for (int run = 0; run < kRuns; ++run) {
    const int target = run % 2 == 0 ? 2 : 1;
    QElapsedTimer timer;
    timer.start();
    player.setAudioTrack(target);
    if (!waitFor([&] { return player.audioTracks().size() == 2 && player.audioTracks()[target - 1].selected; },
                 5000))
      return 1;
    switches.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    waitFor([] { return false; }, 300);
  }
  std::printf("track_switch_ms: %.1f\n", melvora::bench::median(switches));
  return 0;
}
