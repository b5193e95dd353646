// How fast the player goes full screen, and what a toggle costs playback:
// from the toggle to the first frame drawn at the screen's size (median of
// several), and the frames libmpv dropped over the toggles against those it
// dropped over as long a stretch of playing without toggles, in the same
// run. On a display of two monitors when this machine can make one (the
// TV being the second), else on the one screen there is.
#include "bench/support/measure.h"
#include "media/mpvplayer.h"
#include "media/mpvvideowidget.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "tests/support/quietplayer.h"
#include "tests/support/dualscreen.h"
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

constexpr int kToggles = 8;

}  // namespace

int main(int argc, char** argv) {
  melvora::test::DualScreen display;
  const bool twoScreens = display.start();
  if (!twoScreens) std::fprintf(stderr, "# one screen only: %s\n", qPrintable(display.why()));
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // as the program does, for libmpv
  QTemporaryDir dir;
  melvora::test::ClipRecipe spec;
  spec.seconds = 120.0;
  spec.width = 640;
  spec.height = 480;
  const QString clip = melvora::test::makeClip(dir.path(), QStringLiteral("song"), spec);
  if (clip.isEmpty()) return 1;

  melvora::PlayerHost host(melvora::test::quietPlayer());
  host.player().setURL(clip);
  host.show(nullptr);
  melvora::DisplayK& window = *host.window();
  melvora::MpvPlayer& player = host.mpvPlayer();
  melvora::MpvVideoWidget& video = window.WindowsMediaPlayer1->video();
  if (!melvora::bench::waitFor([&] { return player.hasMedia() && player.currentPosition() > 1.0; }, 30000)) return 1;

  // The toggle's wait: the first frame drawn at the size asked for.
  const auto timeToFrame = [&](bool full) {
    const QScreen* target = window.fullScreenScreen();
    QElapsedTimer clock;
    bool drawn = false;
    const QMetaObject::Connection seen = QObject::connect(&video, &melvora::MpvVideoWidget::frameDrawn, [&] {
      const bool atSize = full ? video.width() == target->geometry().width() : video.width() == 545;
      if (atSize && !drawn) drawn = true;
    });
    clock.start();
    window.setFullScreen(full);
    const bool ok = melvora::bench::waitFor([&] { return drawn; }, 10000);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(seen);
    return ok ? ms : -1.0;
  };

  std::vector<double> enter, leave;
  const qint64 dropsBefore = player.droppedFrames();
  QElapsedTimer span;
  span.start();
  for (int i = 0; i < kToggles; ++i) {
    enter.push_back(timeToFrame(true));
    melvora::test::settle(400);
    leave.push_back(timeToFrame(false));
    melvora::test::settle(400);
  }
  const qint64 toggleDrops = player.droppedFrames() - dropsBefore;
  const int spanMs = static_cast<int>(span.elapsed());

  // The same time playing in full screen without toggles, as the reference.
  timeToFrame(true);
  melvora::test::settle(500);
  const qint64 steadyBefore = player.droppedFrames();
  melvora::test::settle(spanMs / 2);
  const qint64 steadyFullDrops = player.droppedFrames() - steadyBefore;
  timeToFrame(false);
  melvora::test::settle(500);
  const qint64 windowBefore = player.droppedFrames();
  melvora::test::settle(spanMs / 2);
  const qint64 steadyDrops = steadyFullDrops + player.droppedFrames() - windowBefore;

  if (std::find(enter.begin(), enter.end(), -1.0) != enter.end()) return 1;
  std::printf("fullscreen_screens: %d\n", twoScreens ? 2 : 1);
  std::printf("fullscreen_toggle_ms: %.1f\n", melvora::bench::median(enter));
  std::printf("fullscreen_leave_ms: %.1f\n", melvora::bench::median(leave));
  std::printf("fullscreen_toggle_dropped_frames: %lld\n", static_cast<long long>(toggleDrops));
  std::printf("fullscreen_steady_dropped_frames: %lld\n", static_cast<long long>(steadyDrops));
  std::printf("fullscreen_extra_drops_per_toggle: %.2f\n",
              static_cast<double>(std::max<qint64>(0, toggleDrops - steadyDrops)) / (2.0 * kToggles));
  return 0;
}
