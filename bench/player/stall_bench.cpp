// The main window's longest event-loop stall while the player holds a file
// that never delivers data (a FIFO nobody writes to, as a stuck network
// share behaves), against the same figure while a normal clip plays,
// measured in the same run. A fast repeating timer records the longest gap
// between its turns; the display's one-second timer and presses of the
// playback buttons run meanwhile.
#include "app/form1.h"
#include "bench/support/measure.h"
#include "common/pathcodec.h"
#include "widgets/qtdialogs.h"
#include "media/mpvhandle.h"
#include "player/displayk.h"
#include "player/playerhost.h"
#include "tests/support/quietplayer.h"
#include "tests/support/services.h"
#include "tests/support/testmedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

namespace {

constexpr int kTickMs = 5;
constexpr int kPhaseMs = 4000;

// Runs the event loop for kPhaseMs, pressing the buttons in turn once a
// second, and returns the longest time the loop was away beyond the tick.
double longestStall(melvora::Form1& form) {
  melvora::bench::StallWatch watch(kTickMs);
  QPushButton* presses[] = {form.Command7, form.Command5, form.Command4};
  int next = 0;
  QTimer presser;
  presser.setInterval(1000);
  QObject::connect(&presser, &QTimer::timeout, [&] { presses[next++ % 3]->click(); });
  QEventLoop loop;
  QTimer::singleShot(kPhaseMs, &loop, &QEventLoop::quit);
  watch.start();
  presser.start();
  loop.exec();
  return watch.longestStallMs();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // as the program does, for libmpv
  QTemporaryDir dir;
  melvora::test::ClipRecipe spec;
  spec.seconds = 10.0;
  const QString clip = melvora::test::makeClip(dir.path(), QStringLiteral("song"), spec);
  const QString fifo = dir.filePath(QStringLiteral("stuck.avi"));
  if (clip.isEmpty() || mkfifo(melvora::pathToBytes(fifo).constData(), 0600) != 0) return 1;

  double playing = 0.0;
  double stuck = 0.0;
  {
    melvora::PlayerHost host(melvora::test::quietPlayer());
    melvora::QtDialogs dialogs;
    melvora::test::RealServices formServices;
    melvora::Form1 form(formServices.with(dialogs, host));
    form.quitApplication = [] {};
    form.show();
    form.Command6->click();  // the picture on screen too

    form.Text1->setText(clip);
    form.File1_DblClick();
    playing = longestStall(form);

    form.Text1->setText(fifo);
    form.File1_DblClick();
    stuck = longestStall(form);
    form.Command1->click();
  }
  melvora::waitForMpvEngines(5000);
  std::printf("playing_file_max_stall_ms: %.1f\n", playing);
  std::printf("stuck_file_max_stall_ms: %.1f\n", stuck);
  std::printf("stuck_to_playing_stall_ratio: %.2f\n", playing > 0 ? stuck / playing : 0.0);
  std::fflush(stdout);
  return 0;
}
