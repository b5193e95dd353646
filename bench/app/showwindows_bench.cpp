// The host's windows during a busy night, on the real main window with its
// song list saved in a real data folder:
//
//   accept_all_stall_ms: the main window's longest event-loop stall while
//     the Requests window's "Accept All" takes 60 waiting requests (two from
//     each of 30 tables) into a song list of 300, the Rotation window open;
//     a 2 ms timer records the longest gap between its turns. The median
//     of 5 rounds (goal <= 100).
//   host_window_open_ms: each host window (Rotation, History, Break Music,
//     Song Library, Requests) from its menu item to mapped on the display,
//     made afresh each time as at a first open before the program made it
//     ahead (the slower case); the median over 5 opens of every window
//     (goal <= 250), and host_window_open_ms_<window> each window's own
//     median.
#include "app/form1.h"
#include "bench/support/measure.h"
#include "breakmusic/breakmusicdirector.h"
#include "breakmusic/breakmusictracks.h"
#include "breakmusic/breakmusicwindow.h"
#include "console/historywindow.h"
#include "console/rotationwindow.h"
#include "history/database.h"
#include "history/historystore.h"
#include "library/librarybuilder.h"
#include "library/librarywindow.h"
#include "library/namingpattern.h"
#include "library/songcatalog.h"
#include "loudness/songlength.h"
#include "queue/songliststore.h"
#include "requests/requesthost.h"
#include "requests/requestswindow.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/fakeplayer.h"
#include "tests/support/services.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace melvora;

namespace {

// Each figure is the median of this many rounds, for the stalls and for each window's openings
// alike.
constexpr int kRounds = 5;
// The list is cut back to kListSongs before each round, so every Accept All takes kTables *
// kPerTable = 60 requests onto the same 300 songs.
constexpr int kListSongs = 300;
constexpr int kTables = 30;
constexpr int kPerTable = 2;
// The StallWatch's timer period; a stall is the time the loop was away beyond this tick.
constexpr int kTickMs = 2;

// Catalog names are grouped 20 to a disc number; for song 45: 1000 + 45/20 = 1002 and 45 % 20 = 5,
// giving "SC1002-5 - Artist 45 - Song Title 45.mp4". The views point into `names`, which lives
// until finish returns.
std::shared_ptr<const SongCatalog> catalogOf(int songs) {
  std::vector<std::string> names;
  names.reserve(std::size_t(songs));
  for (int i = 0; i < songs; ++i)
    names.push_back("SC" + std::to_string(1000 + i / 20) + "-" + std::to_string(i % 20) + " - Artist " +
                    std::to_string(i % 97) + " - Song Title " + std::to_string(i) + ".mp4");
  std::vector<std::string_view> views(names.begin(), names.end());
  SongCollector collector;
  collector.addFolder("/songs/", views);
  return collector.finish(defaultNamingPatterns());
}

// The longest time, beyond its own tick, that the event loop was away while
// `act` ran `afterMs` into a phase of `phaseMs`.
double longestStall(const std::function<void()>& act, int afterMs, int phaseMs) {
  bench::StallWatch watch(kTickMs);
  // The action is scheduled before the watch starts, so the loop has `afterMs` of quiet ticks
  // before it runs; with 300 and 1500, the watch goes on for 1200 ms after the click.
  QTimer::singleShot(afterMs, Qt::PreciseTimer, act);
  watch.start();
  bench::idle(phaseMs);
  return watch.longestStallMs();
}

// A null pointer counts as unmapped, so a window its menu item has not made yet reads false;
// exposure of the native window, not just visibility, means it is on the display.
bool mapped(QWidget* window) {
  return window && window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
}

// Silence: the break music's choices are followed, nothing is played.
class SilentOutput final : public IBreakMusicOutput {
 public:
  void setTracks(const QList<QByteArray>&) override {}
  void startFrom(int, double) override {}
  int trackIndex() const override { return -1; }
  double position() const override { return 0.0; }
  void fadeIn(double) override {}
  void fadeOut(double) override {}
  void setVolume(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir root;
  if (!root.isValid()) return 1;
  const QString data = root.filePath(QStringLiteral("data"));
  const QString config = root.filePath(QStringLiteral("config"));
  const QString music = root.filePath(QStringLiteral("music"));
  QDir().mkpath(config);
  QDir().mkpath(music);
  // Each QFile is opened for writing and closed as it goes out of scope, leaving 300 empty tracks
  // in the break music folder.
  for (int i = 0; i < 300; ++i) {
    QFile track(music + QStringLiteral("/track %1.mp3").arg(i));
    if (!track.open(QIODevice::WriteOnly)) return 1;
  }
  // All five windows share this one file.
  const QString windowsFile = config + QStringLiteral("/windows.conf");

  test::FakePlayerHost player;
  test::FakeDialogs dialogs;
  test::RealServices real;
  queue::SongListStore store(data);
  auto database = std::make_shared<history::Database>(data + u'/' + history::Database::fileName());
  history::HistoryStore history(database);
  SongLengths lengths;
  // Real services with fake dialogs and player; the song store, history and settings are then
  // pointed into the temporary folder.
  Services services = real.with(dialogs, player);
  services.songStore = &store;
  services.history = &history;
  services.settingsFile = config + QStringLiteral("/melvora.conf");
  Form1 form(services);
  // Replaced by a function that does nothing, so nothing the form calls through it ends the bench.
  form.quitApplication = [] {};

  // 5000 songs for the guests to request from.
  const std::shared_ptr<const SongCatalog> catalog = catalogOf(5000);
  requests::RequestHost requestHost(
      {[&] { return catalog; }, real.songs, &real.rotation, config + QStringLiteral("/requests.conf"), data});
  requests::HostSettings settings = requestHost.settings();
  settings.tables = QStringLiteral("1-%1").arg(kTables);
  // Each round checks that exactly 60 requests wait and fails otherwise, so these limits must
  // admit two requests from every table at once.
  settings.perMinute = 100;
  settings.waiting = 20;
  requestHost.setSettings(settings);
  SilentOutput silence;
  BreakMusicDirector director(silence, &findBreakTracks);
  BreakMusicSettings breakSettings;
  breakSettings.folder = music;
  director.setSettings(breakSettings);
  LibraryBuilder library;

  // The windows as the program makes them: on first use, from the menu.
  std::unique_ptr<console::RotationWindow> rotationWindow;
  // Each show function makes its window only when missing; the window-opening measure below resets
  // the pointer, so the next trigger builds it afresh.
  form.showRotationWindow = [&] {
    if (!rotationWindow)
      rotationWindow = std::make_unique<console::RotationWindow>(console::RotationWindow::Parts{
          real.songs, real.rotation, player, &lengths, &history, windowsFile, nullptr});
    rotationWindow->showWindow();
  };
  std::unique_ptr<console::HistoryWindow> historyWindow;
  form.showHistoryWindow = [&] {
    if (!historyWindow) historyWindow = std::make_unique<console::HistoryWindow>(history, dialogs, windowsFile);
    historyWindow->showWindow();
  };
  std::unique_ptr<BreakMusicWindow> breakMusicWindow;
  form.showBreakMusicWindow = [&] {
    if (!breakMusicWindow)
      breakMusicWindow = std::make_unique<BreakMusicWindow>(BreakMusicWindow::Parts{
          director, dialogs, config + QStringLiteral("/breakmusic.conf"), windowsFile});
    breakMusicWindow->showWindow();
  };
  std::unique_ptr<LibraryWindow> libraryWindow;
  form.showLibraryWindow = [&] {
    if (!libraryWindow)
      libraryWindow = std::make_unique<LibraryWindow>(LibraryWindow::Parts{
          library, real.songs, dialogs, config + QStringLiteral("/library.conf"), windowsFile});
    libraryWindow->showWindow();
  };
  std::unique_ptr<requests::RequestsWindow> requestsWindow;
  form.showRequestsWindow = [&] {
    if (!requestsWindow) requestsWindow = std::make_unique<requests::RequestsWindow>(requestHost, dialogs, windowsFile);
    requestsWindow->showWindow();
  };

  form.show();
  // Up to 30 s for the main window to map and the board to list its tables; the rounds below
  // submit to those tables.
  if (!bench::waitFor([&] { return mapped(&form) && !requestHost.board().tables().empty(); }, 30000)) {
    std::fprintf(stderr, "# the main window or the request board did not come up\n");
    return 1;
  }
  std::vector<queue::SongRequest> night;
  // Tables cycle through 1..30, so song 31 goes to table 2.
  for (int i = 0; i < kListSongs; ++i)
    night.push_back({QString::number(1 + i % kTables), QStringLiteral("Song %1").arg(i),
                     QStringLiteral("/songs/song %1.mp4").arg(i).toUtf8()});
  real.songs.addAll(night);

  // --- Accept All ---
  form.mRotation->trigger();
  form.mRequests->trigger();
  if (!bench::waitFor([&] { return mapped(rotationWindow.get()) && mapped(requestsWindow.get()); }, 30000)) return 1;
  std::vector<double> stalls;
  std::size_t song = 0;
  for (int round = 0; round < kRounds; ++round) {
    while (real.songs.count() > kListSongs) real.songs.remove(real.songs.count() - 1);
    for (const requests::GuestTable& table : requestHost.board().tables())
      for (int k = 0; k < kPerTable; ++k)
        requestHost.board().submit(table.token, catalog->id(song++ * 7 % catalog->size()), QStringLiteral("guest"),
                                   *catalog);
    const int waiting = requestHost.board().waitingCount();
    // The wait for the button runs only when the count is right, and the message reports the count
    // for either failure.
    if (waiting != kTables * kPerTable ||
        !bench::waitFor([&] { return requestsWindow->acceptAllButton->isEnabled(); }, 10000)) {
      std::fprintf(stderr, "# %d requests wait, not %d\n", waiting, kTables * kPerTable);
      return 1;
    }
    // Called before the quiet 200 ms and the measured phase, so what it finishes in the store
    // falls outside the stall.
    store.finishWriting();
    bench::idle(200);
    // The click comes 300 ms into a 1500 ms phase.
    stalls.push_back(longestStall([&] { requestsWindow->acceptAllButton->click(); }, 300, 1500));
    // All 60 requests must have joined the list, else the stall measured the wrong work.
    if (real.songs.count() != kListSongs + kTables * kPerTable) {
      std::fprintf(stderr, "# the list holds %d songs\n", real.songs.count());
      return 1;
    }
  }
  std::printf("accept_all_stall_ms: %.1f\n", bench::median(stalls));
  // Flushed so this figure is out even if a window below fails to map.
  std::fflush(stdout);

  // --- Opening the host's windows ---
  struct Opened {
    const char* name;
    QAction* item;
    std::function<QWidget*()> window;
    std::function<void()> drop;
  };
  // `window` returns null while the window is not made; `drop` destroys it.
  const Opened windows[] = {
      {"rotation", form.mRotation, [&] { return rotationWindow.get(); }, [&] { rotationWindow.reset(); }},
      {"history", form.mHistory, [&] { return historyWindow.get(); }, [&] { historyWindow.reset(); }},
      {"break_music", form.mBreakMusic, [&] { return breakMusicWindow.get(); }, [&] { breakMusicWindow.reset(); }},
      {"song_library", form.mLibrary, [&] { return libraryWindow.get(); }, [&] { libraryWindow.reset(); }},
      {"requests", form.mRequests, [&] { return requestsWindow.get(); }, [&] { requestsWindow.reset(); }},
  };
  std::vector<double> all;
  for (const Opened& w : windows) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
      // Dropped first, so every open, the first included, constructs the window as at a first
      // open.
      w.drop();
      // The main window is activated and the loop left idle, so the previous window's events
      // settle before the clock starts.
      form.activateWindow();
      bench::idle(150);
      QElapsedTimer clock;
      clock.start();
      // The time covers the menu item's work, the window's construction and its mapping.
      w.item->trigger();
      if (!bench::waitFor([&] { return mapped(w.window()); }, 30000)) {
        std::fprintf(stderr, "# the %s window did not map\n", w.name);
        return 1;
      }
      times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // `all` gathers the 25 openings, five of each window, for the overall median.
    all.insert(all.end(), times.begin(), times.end());
    std::printf("host_window_open_ms_%s: %.1f\n", w.name, bench::median(times));
  }
  std::printf("host_window_open_ms: %.1f\n", bench::median(all));
  return 0;
}
