// Time from opening a song (setURL + play) to its first video frame drawn in
// the shown player window, against the time libmpv needs just to load the
// file (setURL until its length is known) measured in the same run.
#include "bench/support/measure.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "media/mpvvideowidget.h"
#include "player/playerhost.h"
#include "tests/support/quietplayer.h"
#include "tests/support/testmedia.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRuns = 7;

using melvora::bench::waitFor;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // as the program does, for libmpv
  QTemporaryDir dir;
  melvora::test::ClipRecipe spec;
  spec.seconds = 5.0;
  spec.width = 640;
  spec.height = 480;
  const QString clip = melvora::test::makeClip(dir.path(), QStringLiteral("song"), spec);
  if (clip.isEmpty()) return 1;

  melvora::PlayerHost host(melvora::test::quietPlayer());
  host.show(nullptr);
  melvora::DisplayK* window = host.window();
  if (!waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 10000)) return 1;

  int frames = 0;
  QObject::connect(&window->WindowsMediaPlayer1->video(), &melvora::MpvVideoWidget::firstFrameDrawn,
                   [&] { ++frames; });

  std::vector<double> firstFrame, loaded;
  for (int run = 0; run < kRuns + 1; ++run) {
    host.player().close();
    waitFor([] { return false; }, 100);
    frames = 0;
    QElapsedTimer timer;
    timer.start();
    host.player().setURL(clip);
    host.player().play();
    if (!waitFor([&] { return frames > 0; }, 10000)) {
      std::fprintf(stderr, "no frame drawn\n");
      return 1;
    }
    const double frameMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    host.player().close();
    waitFor([] { return false; }, 100);
    timer.restart();
    host.player().setURL(clip);
    if (!waitFor([&] { return host.player().duration().has_value(); }, 10000)) {
      std::fprintf(stderr, "the clip did not load\n");
      return 1;
    }
    const double loadMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (run == 0) continue;  // warm-up: caches and shaders
    firstFrame.push_back(frameMs);
    loaded.push_back(loadMs);
  }
  const double frame = melvora::bench::median(firstFrame);
  const double load = melvora::bench::median(loaded);
  std::printf("first_frame_ms: %.1f\n", frame);
  std::printf("load_only_ms: %.1f\n", load);
  std::printf("first_frame_to_load_ratio: %.2f\n", load > 0 ? frame / load : 0.0);
  return 0;
}
