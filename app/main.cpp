// Start-up of the windows (app/windows.h): the one place that picks the
// real services (app/services.h); the main window, the search window and
// the About box work through them.
#include "about/frmabout.h"
#include "app/commandline.h"
#include "app/deferredplayerhost.h"
#include "app/displaystart.h"
#include "app/laterstartserver.h"
#include "console/historywindow.h"
#include "console/rotationwindow.h"
#include "loudness/songlength.h"
#include "app/databaseloudnesscache.h"
#include "breakmusic/breakmusicdirector.h"
#include "breakmusic/breakmusictracks.h"
#include "breakmusic/breakmusicwindow.h"
#include "media/breakmusicplayer.h"
#include "app/form1.h"
#include "app/services.h"
#include "app/waitingsongs.h"
#include "app/windows.h"
#include "history/database.h"
#include "history/historystore.h"
#include "loudness/levelling.h"
#include "loudness/loudnessscanner.h"
#include "common/pathcodec.h"
#include "library/librarybuilder.h"
#include "library/librarysettings.h"
#include "library/songtitles.h"
#include "library/librarywindow.h"
#include "requests/requesthost.h"
#include "requests/requestswindow.h"
#include "queue/rotation.h"
#include "queue/songliststore.h"
#include "queue/songqueue.h"
#include "platform/filerename.h"
#include "platform/folderreader.h"
#include "platform/folderwatcher.h"
#include "platform/notifier.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/volumes.h"
#include "widgets/moviefailurebox.h"
#include "widgets/qtdialogs.h"
#include "sanitize/gldrivers.h"
#include "media/mpvhandle.h"
#include "media/mpvlibrary.h"
#include "player/playerhost.h"
#include "resources/appicon.h"
#include "search/form2.h"

#include <QApplication>
#include <QEvent>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace {

// Runs `then` once, after `window` was first painted, or after
// kFirstPaintWaitMs when it is not painted (shown minimized, say).
class AfterFirstPaint final : public QObject {
 public:
  static constexpr int kFirstPaintWaitMs = 1000;

  AfterFirstPaint(QWidget& window, std::function<void()> then) : window_(window), then_(std::move(then)) {
    window_.installEventFilter(this);
    QTimer::singleShot(kFirstPaintWaitMs, this, [this] { run(); });
  }
  ~AfterFirstPaint() override { window_.removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Queued: once this paint, with its children's, is done.
    if (watched == &window_ && event->type() == QEvent::Paint && then_)
      QTimer::singleShot(0, this, [this] { run(); });
    return false;
  }

 private:
  void run() {
    if (then_) std::exchange(then_, {})();
  }

  QWidget& window_;
  std::function<void()> then_;
};

// Gives every window the program's icon, unless a window was given it
// already (a box shown before the main window's first paint).
void giveWindowsTheIcon(const QList<QImage>& images) {
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(melvora::appIcon(images));
}

// How long the end of the program waits for media engines still shutting
// down (a stuck medium can hold one up); the windows are gone by then.
constexpr int kEngineEndWaitMs = 3000;

int run(const QString& commandLinePath, melvora::app::StartLock& startLock) {
  // Later starts are answered from now on, so none waits for a question the
  // main window asks as it opens; what they name waits for the window.
  melvora::Form1* mainWindow = nullptr;
  QStringList namedMeanwhile;
  auto laterStarts = std::make_unique<melvora::app::LaterStartServer>(startLock.socketPath(), [&](const QString& path) {
    if (mainWindow)
      mainWindow->openFromLaterStart(melvora::app::openTarget(path));
    else
      namedMeanwhile.append(path);
  });
  startLock.release();
  // Every window takes the program's icon once the main window is painted;
  // a box that comes before (the song list's questions at start) is given
  // it at once.
  melvora::QtDialogs dialogs([] {
    if (QApplication::windowIcon().isNull()) giveWindowsTheIcon(melvora::appIconImages());
  });
  melvora::PosixFileRenamer renamer;
  melvora::DiskFolderReader folders;
  melvora::InotifyFolderWatching watching;
  melvora::MountedVolumes volumes;
  melvora::SystemRegistry registry;
  melvora::SystemProcessServices processes;
  // The song list survives a crash in the user's data folder; declared
  // before the main window, which writes to it until its very end.
  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // A song's id stays the same from one start to the next: a guest's page
  // open across a restart still names its songs.
  melvora::useSongIdKey(melvora::songIdKeyIn(dataFolder));
  melvora::queue::SongListStore songStore(dataFolder);
  // The song list every window queues to and plays from, and its tables'
  // turns.
  melvora::queue::SongQueue songs;
  melvora::queue::Rotation rotation(songs);
  // The waiting songs' files are looked at as they wait: one gone or
  // unreadable is told in the Rotation window before its table's turn.
  melvora::app::WaitingSongCheck waitingCheck(songs);
  // The program's database: tonight's history and the keys songs were sung
  // in. Opened once the main window is up and written off the GUI thread;
  // none without a data folder.
  std::shared_ptr<melvora::history::Database> database;
  std::unique_ptr<melvora::history::HistoryStore> history;
  if (!dataFolder.isEmpty()) {
    database = std::make_shared<melvora::history::Database>(dataFolder + u'/' + melvora::history::Database::fileName());
    history = std::make_unique<melvora::history::HistoryStore>(database, nullptr,
                                                                melvora::history::HistoryStore::Opening::AtStart);
  }
  // Even loudness: every song that enters the song list is measured in the
  // background, once per file as it is (the database keeps the measures).
  melvora::DatabaseLoudnessCache loudnessCache(database);
  melvora::LoudnessScanner loudness(database ? &loudnessCache : nullptr);
  const auto measureFrom = [&songs, &loudness](int first) {
    for (int row = std::max(first, 0); row < songs.count(); ++row) loudness.enqueue(songs.at(row).path);
  };
  const auto firstAppended = std::make_shared<int>(0);
  QObject::connect(&songs, &melvora::queue::SongQueue::aboutToAppend, &loudness,
                   [firstAppended](int first, int) { *firstAppended = first; });
  QObject::connect(&songs, &melvora::queue::SongQueue::appended, &loudness,
                   [measureFrom, firstAppended] { measureFrom(*firstAppended); });
  QObject::connect(&songs, &melvora::queue::SongQueue::reset, &loudness, [measureFrom] { measureFrom(0); });
  measureFrom(0);
  // Declared before the windows so it outlives them: playback stops when the
  // windows are gone.
  const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  melvora::PlayerHost playerHost(melvora::MpvPlayer::Options(), configFolder + QStringLiteral("/player.conf"));
  // What the windows use: the engine is loaded once the main window is up.
  melvora::app::DeferredPlayerHost player(playerHost);
  // Break music between songs, on an engine of its own: it fades in whenever
  // no song plays and out as one starts, whoever starts it. Made once the
  // engine is loaded (or when its window is asked for first).
  const QString breakMusicFile = configFolder + QStringLiteral("/breakmusic.conf");
  std::unique_ptr<melvora::BreakMusicPlayer> breakMusicPlayer;
  std::unique_ptr<melvora::BreakMusicDirector> breakMusicDirector;
  const auto startBreakMusic = [&] {
    if (breakMusicDirector) return;
    breakMusicPlayer = std::make_unique<melvora::BreakMusicPlayer>();
    breakMusicPlayer->setGainFor([&loudness](const QByteArray& track) {
      return melvora::breakMusicGainDb(loudness.measured(track));
    });
    breakMusicDirector = std::make_unique<melvora::BreakMusicDirector>(*breakMusicPlayer, &melvora::findBreakTracks);
    melvora::BreakMusicDirector& director = *breakMusicDirector;
    // The window tells the host when no track of the folder would play, or
    // that the folder is gone (then the main window too).
    QObject::connect(breakMusicPlayer.get(), &melvora::BreakMusicPlayer::noneCouldPlay, &director,
                     &melvora::BreakMusicDirector::tracksFailed);
    QObject::connect(&director, &melvora::BreakMusicDirector::folderMissingChanged, &director,
                     [&mainWindow, &director, title = QString()]() mutable {
                       if (!mainWindow) return;
                       if (title.isEmpty()) title = mainWindow->windowTitle();
                       const QString message = director.hostMessage();
                       mainWindow->setWindowTitle(message.isEmpty() ? title
                                                                    : title + QStringLiteral(" \u2014 ") + message);
                     });
    // A track is measured as it comes up, for the next time it plays; a
    // whole folder queued at once would hold up the songs' measures.
    QObject::connect(breakMusicPlayer.get(), &melvora::BreakMusicPlayer::trackStarted, &director,
                     [&loudness, &director](int index) {
                       director.trackStarted(index);
                       const QList<QByteArray>& tracks = director.tracks();
                       if (index < 0 || index >= tracks.size()) return;
                       loudness.enqueue(tracks.at(index));
                       loudness.enqueue(tracks.at((index + 1) % tracks.size()));
                     });
    director.setBetweenSongs(playerHost.isBetweenSongs());
    QObject::connect(&playerHost.events(), &melvora::PlayerEvents::betweenSongsChanged, &director,
                     &melvora::BreakMusicDirector::setBetweenSongs);
    director.keepPlaceIn(breakMusicFile, melvora::BreakMusicPlace::load(breakMusicFile));
    director.setSettings(melvora::BreakMusicSettings::load(breakMusicFile));
  };
  // A song that does not start is told on the host's desktop too (the main
  // and Rotation windows tell it in any case), never on the TV.
  melvora::DesktopNotifier notifier;
  playerHost.setNotifier(&notifier);
  playerHost.setSongGain([&loudness](const QString& url) {
    return melvora::levellingGainDb(loudness.measured(melvora::pathToBytes(url)));
  });
  // Where the host's windows keep their places.
  const QString windowsFile = configFolder + QStringLiteral("/windows.conf");
  // The songs' lengths, read in the background for the rotation's waits.
  melvora::SongLengths lengths;
  // The song library, built in the background from the host's folders; the
  // Song Library window and the request server share its catalog.
  const QString libraryFile = configFolder + QStringLiteral("/library.conf");
  melvora::LibraryBuilder library;
  const melvora::LibrarySettings chosenLibrary = melvora::LibrarySettings::load(libraryFile);
  // Built once the main window is up and the engine loaded (or when its
  // window is asked for first): walking the folders would compete with both.
  bool libraryStarted = false;
  const auto startLibrary = [&] {
    if (std::exchange(libraryStarted, true)) return;
    if (!chosenLibrary.folders.isEmpty()) library.setSources(chosenLibrary.folders, chosenLibrary.usedPatterns());
  };
  // What the banner, the TV and the Rotation window call a song, by the
  // host's naming patterns as they stand at the last build.
  melvora::SongTitles titles(chosenLibrary.usedPatterns());
  QObject::connect(&library, &melvora::LibraryBuilder::built, &library,
                   [&] { titles.setPatterns(library.patterns()); });
  // Requests from the tables' phones: off until the host starts the server
  // in the Requests window; stopped when the program ends. Its line for the
  // TV between songs: requestHost.walkInLine(), walkInLineChanged().
  melvora::requests::RequestHost requestHost({[&library] { return library.catalog(); }, songs, &rotation,
                                              configFolder + QStringLiteral("/requests.conf"), dataFolder});
  // The TV between songs shows the request page's address for walk-ins.
  playerHost.setWalkInLine(requestHost.walkInLine());
  QObject::connect(&requestHost, &melvora::requests::RequestHost::walkInLineChanged, &playerHost,
                   [&playerHost](const QString& line) { playerHost.setWalkInLine(line); });
  // The main window asks about a list left by a crash before it takes input.
  const melvora::Services services{dialogs,    renamer,    folders, watching,
                                   volumes,    registry,   processes, player,
                                   songs,      rotation,   &songStore, history.get(),
                                   &titles,    configFolder + QStringLiteral("/melvora.conf")};
  melvora::Form1 form(services);

  // One search window, without an owner, created on first use.
  std::unique_ptr<melvora::Form2> search;
  form.showSearchWindow = [&] {
    if (!search)
      search = std::make_unique<melvora::Form2>(services.songs, services.dialogs, services.folders, services.volumes);
    search->showWindow();
  };
  // One About box, modal over the main window, created on first use.
  melvora::frmAbout* about = nullptr;
  form.showAboutBox = [&] {
    if (!about) about = new melvora::frmAbout(services.dialogs, services.registry, services.processes, &form);
    about->exec();
  };

  // The host's console windows, without an owner, created on first use:
  // none reads the disk or waits on the engine while it is made.
  std::unique_ptr<melvora::console::RotationWindow> rotationWindow;
  const auto makeRotationWindow = [&] {
    if (rotationWindow) return;
    rotationWindow = std::make_unique<melvora::console::RotationWindow>(melvora::console::RotationWindow::Parts{
        songs, rotation, player, &lengths, history.get(), windowsFile, &titles});
    rotationWindow->playRow = [&](int row) { form.playRow(row); };
    rotationWindow->playNext = [&] { form.mPlayNext_Click(); };
  };
  form.showRotationWindow = [&] {
    makeRotationWindow();
    rotationWindow->showWindow();
  };
  std::unique_ptr<melvora::BreakMusicWindow> breakMusicWindow;
  const auto makeBreakMusicWindow = [&] {
    startBreakMusic();
    if (!breakMusicWindow)
      breakMusicWindow = std::make_unique<melvora::BreakMusicWindow>(
          melvora::BreakMusicWindow::Parts{*breakMusicDirector, dialogs, breakMusicFile, windowsFile});
  };
  form.showBreakMusicWindow = [&] {
    makeBreakMusicWindow();
    breakMusicWindow->showWindow();
  };
  std::unique_ptr<melvora::console::HistoryWindow> historyWindow;
  form.showHistoryWindow = [&] {
    if (!history) {
      services.dialogs.messageBox(QStringLiteral("There is no history: the program has no data folder to keep it in."),
                                  melvora::IDialogs::Icon::Information);
      return;
    }
    if (!historyWindow)
      historyWindow = std::make_unique<melvora::console::HistoryWindow>(*history, dialogs, windowsFile);
    historyWindow->showWindow();
  };

  std::unique_ptr<melvora::LibraryWindow> libraryWindow;
  const auto makeLibraryWindow = [&] {
    startLibrary();
    if (!libraryWindow)
      libraryWindow = std::make_unique<melvora::LibraryWindow>(
          melvora::LibraryWindow::Parts{library, songs, dialogs, libraryFile, windowsFile});
  };
  form.showLibraryWindow = [&] {
    makeLibraryWindow();
    libraryWindow->showWindow();
  };
  std::unique_ptr<melvora::requests::RequestsWindow> requestsWindow;
  const auto makeRequestsWindow = [&] {
    if (!requestsWindow) requestsWindow = std::make_unique<melvora::requests::RequestsWindow>(requestHost, dialogs, windowsFile);
  };
  form.showRequestsWindow = [&] {
    makeRequestsWindow();
    requestsWindow->showWindow();
  };


  form.show();
  form.openFromCommandLine(melvora::app::openTarget(commandLinePath));
  mainWindow = &form;
  for (const QString& path : std::exchange(namedMeanwhile, {})) form.openFromLaterStart(melvora::app::openTarget(path));
  // Once the window is painted, off the GUI thread:
  // - the history's file, and SQLite with it;
  // - every window's icon: reading its pictures and handing the largest to
  //   the window system took longer than showing the window;
  // - libmpv and its libraries, which take longer to load than all the
  //   rest. Not sooner: while a library loads no thread can be started, and
  //   the first paint starts Qt's painting threads.
  std::thread engineLoader;
  const AfterFirstPaint afterFirstPaint(form, [&] {
    if (history) history->start();
    engineLoader = std::thread([&form, &player, &startBreakMusic, &startLibrary] {
      QMetaObject::invokeMethod(&form, [icon = melvora::appIconImages()] { giveWindowsTheIcon(icon); },
                                Qt::QueuedConnection);
      melvora::loadMpvLibrary();
      QMetaObject::invokeMethod(&form, [&player, &startBreakMusic, &startLibrary] {
        player.ready();
        startBreakMusic();
        // Then the song library's walk of the folders, which would slow
        // the engine's load if it ran beside it.
        startLibrary();
      }, Qt::QueuedConnection);
    });
  });
  const int code = QApplication::exec();
  // Later starts from here on open windows of their own.
  laterStarts.reset();
  if (engineLoader.joinable()) engineLoader.join();
  requestHost.stop();
  requestsWindow.reset();
  libraryWindow.reset();
  historyWindow.reset();
  breakMusicWindow.reset();
  breakMusicDirector.reset();
  breakMusicPlayer.reset();
  rotationWindow.reset();
  search.reset();
  melvora::keepGlDriversLoaded();
  return code;
}

}  // namespace

int melvoraRunWindows(int& argc, char** argv, const QString& path, melvora::app::StartLock& startLock) {
  // The windows place their menu bars themselves; a desktop's global menu
  // would leave a hole where each one stands (and asking the session bus
  // for one holds up every start).
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  std::optional<melvora::app::DisplayStartGuard> displayStart(std::in_place);
  QApplication app(argc, argv);
  displayStart.reset();
  // Numbers in the C locale, which libmpv needs; the application object has
  // just set the user's.
  std::setlocale(LC_NUMERIC, "C");
  // Names the data folder, however the program file is called.
  QApplication::setApplicationName(QStringLiteral("melvora"));
  melvora::MovieModule::setDefaultFailureReporter(melvora::messageBoxFailureReporter());
  const int code = run(path, startLock);
  melvora::waitForMpvEngines(kEngineEndWaitMs);
  return code;
}
