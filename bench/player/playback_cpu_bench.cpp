// What playing a song full screen costs the processor: a 1280×720 H.264
// clip full screen in the player window, against Debian's mpv player
// playing the same clip full screen on the same display, in the same run,
// taking turns, with a window manager. Each figure is the process's CPU time over a stretch of
// steady playback, in percent of one core (median of the turns).
#include "bench/support/measure.h"
#include "media/mpvplayer.h"
#include "platform/freememory.h"
#include "media/mpvvideowidget.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "tests/support/quietplayer.h"
#include "tests/support/testmedia.h"
#include "tests/support/windowmanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kTurns = 3;
constexpr int kMeasureMs = 10000;
// Left to settle after a start: the first frames, the window manager.
constexpr int kSettleMs = 2000;

using melvora::bench::idle;
using melvora::bench::waitFor;

double ownCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// User and system time of another process, from /proc; -1 when gone.
double childCpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  // Fields after the command name, which may hold blanks, in brackets.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

// Percent of one core `cpu` used over the next `ms` milliseconds.
template <typename Cpu>
double measure(Cpu cpu, int ms) {
  const double start = cpu();
  QElapsedTimer wall;
  wall.start();
  idle(ms);
  const double end = cpu();
  if (start < 0 || end < 0) return -1;
  return 100.0 * (end - start) / (static_cast<double>(wall.nsecsElapsed()) / 1e9);
}

double mpvPercent(const QString& mpv, const QString& clip) {
  QProcess player;
  player.setProgram(mpv);
  player.setArguments({QStringLiteral("--no-config"), QStringLiteral("--no-terminal"), QStringLiteral("--fs"),
                       QStringLiteral("--ao=null"), QStringLiteral("--loop-file=inf"), clip});
  player.setStandardOutputFile(QProcess::nullDevice());
  player.setStandardErrorFile(QProcess::nullDevice());
  player.start();
  if (!player.waitForStarted(5000)) return -1;
  idle(kSettleMs);
  const qint64 pid = player.processId();
  const double percent = measure([pid] { return childCpuSeconds(pid); }, kMeasureMs);
  player.terminate();
  if (!player.waitForFinished(5000)) player.kill();
  player.waitForFinished(2000);
  return percent;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program sets itself up before its first thread.
  melvora::returnLargeBlocksWhenFreed();
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // as the program does, for libmpv
  // Full screen as on a desktop: without a window manager, a window asking
  // for full screen is never shown as one.
  melvora::test::WindowManager windowManager;
  if (!windowManager.start()) {
    std::fprintf(stderr, "no window manager (openbox) on the display\n");
    return 1;
  }
  const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
  if (mpv.isEmpty()) {
    std::fprintf(stderr, "the mpv player is not installed (scripts/deps.sh)\n");
    return 1;
  }
  QTemporaryDir dir;
  melvora::test::ClipRecipe spec;
  spec.extension = QStringLiteral("mp4");
  spec.videoCodec = QStringLiteral("h264");
  spec.seconds = 30.0;
  spec.width = 1280;
  spec.height = 720;
  const QString clip = melvora::test::makeClip(dir.path(), QStringLiteral("song"), spec);
  if (clip.isEmpty()) return 1;

  std::vector<double> ours, reference;
  for (int turn = 0; turn < kTurns; ++turn) {
    reference.push_back(mpvPercent(mpv, clip));
    {
      melvora::PlayerHost host(melvora::test::quietPlayer());
      host.show(nullptr);
      melvora::DisplayK& window = *host.window();
      if (!waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000)) return 1;
      host.player().setURL(clip);
      window.setFullScreen(true);
      if (!waitFor([&] { return host.mpvPlayer().currentPosition() > 0.5; }, 10000)) return 1;
      idle(kSettleMs);
      ours.push_back(measure(ownCpuSeconds, kMeasureMs));
    }
    idle(500);
  }
  const double melvora = melvora::bench::median(ours);
  const double plain = melvora::bench::median(reference);
  if (melvora < 0 || plain <= 0) return 1;
  std::printf("playback_cpu_percent: %.1f\n", melvora);
  std::printf("playback_cpu_mpv_percent: %.1f\n", plain);
  std::printf("playback_cpu_vs_mpv: %.2f\n", melvora / plain);
  return 0;
}
