// Start-up: the main window, with the real player window, the search
// window, the About box and the real modal boxes behind their seams.
#include "about/frmabout.h"
#include "app/form1.h"
#include "app/songliststore.h"
#include "widgets/moviefailurebox.h"
#include "widgets/qtdialogs.h"
#include "sanitize/gldrivers.h"
#include "media/mpvhandle.h"
#include "player/playerhost.h"
#include "resources/appicon.h"
#include "search/form2.h"

#include <QApplication>
#include <QStandardPaths>

#include <clocale>

namespace {

// How long the end of the program waits for media engines still shutting
// down (a stuck medium can hold one up); the windows are gone by then.
constexpr int kEngineEndWaitMs = 3000;

int run() {
  melvora::QtDialogs dialogs;
  // The song list survives a crash in the user's data folder; declared
  // before the main window, which writes to it until its very end.
  melvora::app::SongListStore songStore(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  // Declared before the windows so it outlives them: playback stops when the
  // windows are gone.
  melvora::PlayerHost playerHost;
  melvora::Form1 form(playerHost, dialogs);

  // One search window, without an owner, created on first use.
  std::unique_ptr<melvora::Form2> search;
  form.showSearchWindow = [&] {
    if (!search) search = std::make_unique<melvora::Form2>(form, dialogs);
    search->showWindow();
  };
  // One About box, modal over the main window, created on first use.
  melvora::frmAbout* about = nullptr;
  form.showAboutBox = [&] {
    if (!about) about = melvora::createAboutBox(&form);
    about->exec();
  };

  // Asks about a list left by a crash before the window takes input.
  form.useSongListStore(songStore);
  form.show();
  const int code = QApplication::exec();
  search.reset();
  melvora::keepGlDriversLoaded();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Numbers in the C locale, which libmpv needs; the application object has
  // just set the user's.
  std::setlocale(LC_NUMERIC, "C");
  // Names the data folder, however the program file is called.
  QApplication::setApplicationName(QStringLiteral("melvora"));
  QApplication::setWindowIcon(melvora::appIcon());
  melvora::MovieModule::setDefaultFailureReporter(melvora::messageBoxFailureReporter());
  const int code = run();
  melvora::waitForMpvEngines(kEngineEndWaitMs);
  return code;
}
