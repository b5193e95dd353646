// The host's console on real windows, a real player and a real database:
// tables queue songs, Play Next is pressed from the keyboard, a table is
// held from the Rotation window, a song a table sang before starts in the
// key it ended in, and the History window filters and exports. Between
// songs Now Playing rests; the Rotation's model estimates waits past a song
// of unknown length and marks a table's repeated song.
#include "app/form1.h"
#include "app/waitingsongs.h"
#include "console/historywindow.h"
#include "console/rotationmodel.h"
#include "console/rotationwindow.h"
#include "history/historymodel.h"
#include "history/historystore.h"
#include "loudness/songlength.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "player/songbanner.h"
#include "widgets/dirlistbox.h"
#include "widgets/filelistbox.h"
#include "widgets/reportlistview.h"

#include "common/pathcodec.h"
#include "common/textrules.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/quietplayer.h"
#include "tests/support/services.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/testmedia.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <map>

namespace melvora {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta"}) {
      test::ClipRecipe clip;
      clip.seconds = 6.0;
      ASSERT_FALSE(test::makeClip(dir.path(), QString::fromUtf8(name), clip).isEmpty());
    }
    form.quitApplication = [] {};
    rotationWindow.playRow = [this](int row) { form.playRow(row); };
    rotationWindow.playNext = [this] { form.mPlayNext_Click(); };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.Dir1->setPath(dir.path()));
    // The list was read before the clips were made.
    form.File1->refresh();
  }

  // "&Add Song" for the file `name`, for `table`, as the host does it.
  void queue(const char* name, const char* table) {
    int row = -1;
    for (int i = 0; i < form.File1->listCount(); ++i)
      if (form.File1->entry(i) == QString::fromUtf8(name) + QStringLiteral(".avi")) row = i;
    ASSERT_GE(row, 0) << name;
    ASSERT_TRUE(form.File1->setListIndex(row));
    dialogs.inputAnswers.push_back(QString::fromUtf8(table));
    form.Command8->click();
  }
  QString waiting() {
    QStringList tables;
    for (const queue::Turn& turn : rotationWindow.model().turns()) tables << turn.name;
    return tables.join(u' ');
  }
  QString playing() { return QFileInfo(host.player().currentURL()).completeBaseName(); }
  bool playsPast(double seconds) {
    return QTest::qWaitFor([&] { return host.player().currentPosition() > seconds; }, 15000);
  }
  // F5 in the main window, whichever window had the keyboard.
  void pressPlayNext() {
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.focusWidget() ? form.focusWidget() : &form, Qt::Key_F5);
  }

  QTemporaryDir dir;
  test::FakeDialogs dialogs;
  PlayerHost host{test::quietPlayer()};
  test::RealServices formServices{dir.path()};
  history::HistoryStore history{std::make_shared<history::Database>(dir.filePath(QStringLiteral("melvora.db")))};
  SongLengths lengths;
  Form1 form{[this] {
    Services services = formServices.with(dialogs, host);
    services.history = &history;
    return services;
  }()};
  console::RotationWindow rotationWindow{
      {formServices.songs, formServices.rotation, host, &lengths, &history, QString()}};
};

TEST_F(ConsoleTest, TablesTakeTurnsAndAHeldTableIsPassedOver) {
  queue("Alpha", "7");
  queue("Bravo", "7");
  queue("Charlie", "Booth A");
  queue("Delta", "12");
  rotationWindow.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rotationWindow));
  EXPECT_EQ(waiting(), QStringLiteral("7 Booth A 12")) << "in the order they first asked";
  EXPECT_EQ(rotationWindow.nowSong->text(), QStringLiteral("Nothing is playing"));

  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Alpha"));
  EXPECT_EQ(waiting(), QStringLiteral("Booth A 12 7")) << "the table that sang goes to the end";
  EXPECT_EQ(form.Text7->text(), QStringLiteral("7")) << "as a double-click on its row";
  EXPECT_EQ(form.ListView1->model()->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
  ASSERT_TRUE(playsPast(0.3));
  EXPECT_EQ(rotationWindow.nowSong->text(), QStringLiteral("7 \u00b7 Alpha"));
  // The rotation's next table waits for the rest of the song now playing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rotationWindow.model().index(0, console::RotationModel::WaitColumn).data() != QStringLiteral("?"); }, 10000));

  // Booth A is held from the Rotation window: Play Next passes it over.
  rotationWindow.selectTable(tableKey(u"Booth A"));
  QTest::mouseClick(rotationWindow.holdButton, Qt::LeftButton);
  EXPECT_EQ(rotationWindow.model().index(0, console::RotationModel::TableColumn).data().toString(),
            QStringLiteral("Booth A (held)"));
  EXPECT_EQ(rotationWindow.holdButton->text(), QStringLiteral("Release"));
  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Delta"));
  EXPECT_EQ(waiting(), QStringLiteral("Booth A 7"));
  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Bravo")) << "7's second song: Booth A is still held";
  EXPECT_EQ(waiting(), QStringLiteral("Booth A"));
  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Bravo")) << "nobody waits who is not held";
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("No table has a song waiting")));

  // Released, it sings; a double-click on its row does the same.
  QTest::mouseClick(rotationWindow.holdButton, Qt::LeftButton);
  const QRect first = rotationWindow.turnsView->visualRect(rotationWindow.model().index(0, 1));
  // A double-click as the window system brings it: a click, then the second press.
  QTest::mouseClick(rotationWindow.turnsView->viewport(), Qt::LeftButton, {}, first.center());
  QTest::mouseDClick(rotationWindow.turnsView->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(playing(), QStringLiteral("Charlie"));
  EXPECT_EQ(waiting(), QString());
}

TEST_F(ConsoleTest, ASongSungBeforeStartsInTheKeyItEndedIn) {
  queue("Alpha", "Booth A");
  pressPlayNext();
  ASSERT_TRUE(playsPast(0.3));
  rotationWindow.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rotationWindow));
  QTest::mouseClick(rotationWindow.nowKeyUp, Qt::LeftButton);
  QTest::mouseClick(rotationWindow.nowKeyUp, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.nowPlaying().key == 2; }, 5000));
  EXPECT_EQ(rotationWindow.nowKey->text(), QStringLiteral("Key +2"));
  // The tempo of the song now playing, from here too.
  EXPECT_EQ(rotationWindow.nowTempo->text(), QStringLiteral("Tempo 100%"));
  QTest::mouseClick(rotationWindow.nowTempoDown, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.nowPlaying().tempo == 95; }, 5000));
  EXPECT_EQ(rotationWindow.nowTempo->text(), QStringLiteral("Tempo 95%"));
  QTest::mouseClick(rotationWindow.nowTempoUp, Qt::LeftButton);
  QTest::mouseClick(rotationWindow.nowTempoUp, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.nowPlaying().tempo == 105; }, 5000));
  // Another song for another table ends Alpha's turn, in key +2.
  queue("Bravo", "12");
  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Bravo"));
  EXPECT_EQ(host.nowPlaying().key, 0) << "a song not sung before starts in its own key";
  EXPECT_EQ(host.nowPlaying().tempo, 100) << "and at its own tempo";

  // Booth A asks for Alpha again (the table typed otherwise): it starts at +2.
  queue("Alpha", " booth a");
  EXPECT_EQ(rotationWindow.model().index(0, console::RotationModel::KeyColumn).data().toString(),
            QStringLiteral("+2 (last time)"));
  // Set before it plays, the host's key wins.
  rotationWindow.selectTable(tableKey(u"booth a"));
  QTest::mouseClick(rotationWindow.keyUpButton, Qt::LeftButton);
  EXPECT_EQ(rotationWindow.nextKeyLabel->text(), QStringLiteral("+3"));
  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Alpha"));
  EXPECT_EQ(host.nowPlaying().key, 3);
  // Without the host's key, the one it ended in last time.
  queue("Alpha", "Booth A");
  queue("Charlie", "12");
  pressPlayNext();  // 12
  pressPlayNext();  // Booth A
  EXPECT_EQ(playing(), QStringLiteral("Alpha"));
  EXPECT_EQ(host.nowPlaying().key, 3);
}

TEST_F(ConsoleTest, BetweenSongsNowPlayingNamesNothingAndItsControlsRest) {
  test::ClipRecipe clip;
  clip.seconds = 1.5;
  ASSERT_FALSE(test::makeClip(dir.path(), QStringLiteral("Echo"), clip).isEmpty());
  form.File1->refresh();
  queue("Echo", "Booth A");
  rotationWindow.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rotationWindow));
  pressPlayNext();
  ASSERT_TRUE(playsPast(0.2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return rotationWindow.nowKeyUp->isEnabled(); }, 5000));
  EXPECT_EQ(rotationWindow.nowSong->text(), QStringLiteral("Booth A \u00b7 Echo"));

  // The clip plays to its end: the finished song is no longer named, and
  // nothing here acts on a song that is not playing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.isBetweenSongs(); }, 15000));
  EXPECT_EQ(rotationWindow.nowSong->text(), QStringLiteral("Nothing is playing"));
  EXPECT_TRUE(rotationWindow.nowTime->text().isEmpty());
  const QWidget* controls[] = {rotationWindow.nowKeyDown,   rotationWindow.nowKeyUp,  rotationWindow.nowTempoDown,
                               rotationWindow.nowTempoUp,   rotationWindow.nowVolume, rotationWindow.nowTrack};
  for (const QWidget* control : controls)
    EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className() << " " << control->toolTip().toStdString();
}

// A song of unknown length waits as long as the night's typical song (the
// middle of the lengths known, sung or waiting), and the waits it reaches
// say they are estimated; with no length known at all nothing is guessed.
TEST(RotationModel, AnUnknownLengthIsEstimatedFromTheNightsOtherSongs) {
  struct Song {
    const char* table;
    std::optional<double> length;
    bool played = false;
  };
  struct Case {
    const char* name;
    std::vector<Song> songs;
    std::optional<double> remainingNow;
    const char* waits;
  };
  const Case cases[] = {
      {"every length known", {{"A", 200.0}, {"B", 180.0}, {"C", 90.0}}, 30.0, "0:30 3:50 6:50"},
      {"one unknown: the middle of 200, 100 and 60",
       {{"A", 200.0}, {"B", {}}, {"C", 100.0}, {"D", 60.0}},
       30.0,
       "0:30 3:50 ~5:30 ~7:10"},
      {"none known", {{"A", {}}, {"B", {}}, {"C", {}}}, 30.0, "0:30 ? ?"},
      {"a song sung tonight counts",
       {{"Z", 240.0, true}, {"A", {}}, {"B", {}}, {"C", {}}},
       std::nullopt,
       "0:00 ~4:00 ~8:00"},
      {"an even count: the mean of the middle two",
       {{"A", {}}, {"B", 100.0}, {"C", 200.0}, {"D", 60.0}, {"E", 300.0}},
       std::nullopt,
       "0:00 ~2:30 ~4:10 ~7:30 ~8:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue::SongQueue songs;
    queue::Rotation rotation(songs);
    std::map<QByteArray, std::optional<double>> lengths;
    for (const Song& song : c.songs) {
      const QString table = QString::fromUtf8(song.table);
      const QByteArray path = "/songs/" + QByteArray(song.table) + ".avi";
      lengths[path] = song.length;
      ASSERT_EQ(songs.add({table, table, path}), queue::AddResult::Added);
      if (song.played) {
        ASSERT_TRUE(songs.markPlayed(songs.count() - 1));
        rotation.tableSang(table);
      }
    }
    console::RotationModel::Sources sources;
    sources.length = [&](const queue::QueuedSong& song) { return lengths.at(song.path); };
    sources.startKey = [](const queue::QueuedSong&) { return std::pair{0, false}; };
    sources.remainingNow = [&] { return c.remainingNow; };
    console::RotationModel model(rotation, songs, sources);
    QStringList waits;
    for (int row = 0; row < model.rowCount(); ++row)
      waits << model.index(row, console::RotationModel::WaitColumn).data().toString();
    EXPECT_EQ(waits.join(u' ').toStdString(), std::string(c.waits));
  }
}

// A table's next song that it sang tonight, or has queued ahead of it, is
// marked as a repeat, however the table was typed; another table's song or
// another song is not.
TEST(RotationModel, ASongATableAskedForBeforeIsMarkedAsARepeat) {
  struct Song {
    const char* table;
    const char* file;
    bool played = false;
  };
  struct Case {
    const char* name;
    std::vector<Song> songs;
    const char* nextSongs;  // each waiting table's, in turn order
  };
  const Case cases[] = {
      {"sang it tonight", {{"7", "Alpha", true}, {"7", "Alpha"}}, "Alpha (repeat)"},
      {"typed otherwise", {{"Booth A", "Alpha", true}, {" booth a", "Alpha"}}, "Alpha (repeat)"},
      {"queued twice: the first is its first", {{"7", "Alpha"}, {"7", "Alpha"}}, "Alpha"},
      {"sung later in the list than the one waiting (the host moved them)",
       {{"7", "Bravo", true}, {"12", "Alpha"}, {"7", "Alpha"}, {"12", "Alpha", true}},
       "Alpha | Alpha (repeat)"},
      {"another table's song", {{"12", "Alpha", true}, {"7", "Alpha"}}, "Alpha"},
      {"another song", {{"7", "Alpha", true}, {"7", "Bravo"}}, "Bravo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue::SongQueue songs;
    queue::Rotation rotation(songs);
    for (const Song& song : c.songs) {
      const QString file = QString::fromUtf8(song.file);
      ASSERT_EQ(songs.add({QString::fromUtf8(song.table), file, "/songs/" + QByteArray(song.file) + ".avi"}),
                queue::AddResult::Added);
    }
    for (int i = 0; i < songs.count(); ++i)
      if (c.songs[std::size_t(i)].played) {
        ASSERT_TRUE(songs.markPlayed(i));
        rotation.tableSang(songs.at(i).table);
      }
    console::RotationModel::Sources sources;
    sources.length = [](const queue::QueuedSong&) { return std::optional<double>(); };
    sources.startKey = [](const queue::QueuedSong&) { return std::pair{0, false}; };
    sources.remainingNow = [] { return std::optional<double>(); };
    console::RotationModel model(rotation, songs, sources);
    QStringList next;
    for (int row = 0; row < model.rowCount(); ++row)
      next << model.index(row, console::RotationModel::SongColumn).data().toString();
    EXPECT_EQ(next.join(QStringLiteral(" | ")).toStdString(), std::string(c.nextSongs));
  }
}

TEST_F(ConsoleTest, TheHistoryFiltersAndExports) {
  queue("Alpha", "Booth A");
  queue("Bravo", "12");
  queue("Charlie", "12");
  for (int i = 0; i < 3; ++i) {
    pressPlayNext();
    ASSERT_TRUE(playsPast(0.2));
  }
  form.Command7->click();
  ASSERT_TRUE(history.waitForWrites(10000));

  console::HistoryWindow window(history, dialogs, QString());
  window.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.model().loaded() && window.model().rowCount() == 3; }, 10000));
  EXPECT_EQ(window.model().index(0, history::HistoryModel::TitleColumn).data().toString(), QStringLiteral("Charlie.avi"))
      << "newest first";
  // Every night, time, length and key reads whole: a time cut off reads as
  // another.
  QTableView& view = *window.recordsView;
  // The cell's text margins, and the grid's line that the cell gives up.
  const int margins =
      2 * (view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1) + (view.showGrid() ? 1 : 0);
  for (const int column : {history::HistoryModel::NightColumn, history::HistoryModel::TimeColumn,
                           history::HistoryModel::PlayedColumn, history::HistoryModel::KeyColumn}) {
    for (int row = 0; row < window.model().rowCount(); ++row) {
      const QString text = window.model().index(row, column).data().toString();
      EXPECT_GE(view.columnWidth(column), view.fontMetrics().horizontalAdvance(text) + margins)
          << "column " << column << " cuts off " << text.toStdString();
    }
  }
  QTest::keyClicks(window.filterText, QStringLiteral("booth"));
  EXPECT_EQ(window.model().rowCount(), 1);
  EXPECT_EQ(window.countLabel->text(), QStringLiteral("1 of 3 songs"));
  QTest::keyClick(window.filterText, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(window.filterText, QStringLiteral("12"));
  ASSERT_EQ(window.model().rowCount(), 2);

  const QString csv = dir.filePath(QStringLiteral("history.csv"));
  dialogs.saveAnswers = {csv};
  QSignalSpy exported(&window, &console::HistoryWindow::exported);
  QTest::mouseClick(window.exportButton, Qt::LeftButton);
  ASSERT_TRUE(exported.wait(10000));
  EXPECT_TRUE(exported.at(0).at(0).toBool());
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  const QList<QByteArray> lines = text.split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[1].contains("Charlie.avi"));
  EXPECT_TRUE(lines[2].contains("Bravo.avi"));
  EXPECT_FALSE(text.contains("Alpha")) << "only the rows shown";
}

// A table typed otherwise for its next song is named as it was first typed
// tonight: in the rotation, the main window, on the TV, in the history and
// its CSV.
TEST_F(ConsoleTest, ATableIsNamedEverywhereAsItWasFirstTyped) {
  queue("Alpha", "Booth A");
  queue("Bravo", "12");
  queue("Charlie", "booth a ");
  rotationWindow.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rotationWindow));
  EXPECT_EQ(waiting(), QStringLiteral("Booth A 12"));
  EXPECT_EQ(form.ListView1->model()->index(2, 1).data().toString(), QStringLiteral("Booth A"));
  for (const char* song : {"Alpha", "Bravo", "Charlie"}) {
    pressPlayNext();
    EXPECT_EQ(playing(), QString::fromUtf8(song));
    ASSERT_TRUE(playsPast(0.2));
  }
  EXPECT_EQ(form.Text7->text(), QStringLiteral("Booth A"));
  ASSERT_NE(host.window(), nullptr);
  EXPECT_EQ(host.window()->WindowsMediaPlayer1->songBanner().text(), QStringLiteral("Booth A \u00b7 Charlie"));
  form.Command7->click();
  ASSERT_TRUE(history.waitForWrites(10000));

  console::HistoryWindow window(history, dialogs, QString());
  window.showWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.model().loaded() && window.model().rowCount() == 3; }, 10000));
  EXPECT_EQ(window.model().index(0, history::HistoryModel::TableColumn).data().toString(), QStringLiteral("Booth A"));
  const QString csv = dir.filePath(QStringLiteral("history.csv"));
  dialogs.saveAnswers = {csv};
  QSignalSpy exported(&window, &console::HistoryWindow::exported);
  QTest::mouseClick(window.exportButton, Qt::LeftButton);
  ASSERT_TRUE(exported.wait(10000));
  QFile file(csv);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_EQ(text.count("Booth A"), 2) << text.toStdString();
  EXPECT_FALSE(text.contains("booth a")) << text.toStdString();
}

// A corrupt file's turn: F5 plays nothing, the host is told in the main
// window and the Rotation window, the song stays queued as failed (not
// played), its table keeps its place and Play Next moves on; the history
// keeps it as a song that did not play.
TEST_F(ConsoleTest, ASongThatDoesNotPlayIsToldAndItsTableKeepsItsTurn) {
  {
    QFile junk(dir.filePath(QStringLiteral("Echo.avi")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(64 * 1024, 'x'));
  }
  form.File1->refresh();
  queue("Echo", "7");
  queue("Alpha", "12");
  queue("Bravo", "12");
  rotationWindow.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rotationWindow));
  EXPECT_TRUE(rotationWindow.problemLine->isHidden());

  pressPlayNext();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.songMessage->text().isEmpty(); }, 15000))
      << "the main window tells it";
  EXPECT_TRUE(form.songMessage->isVisible());
  EXPECT_TRUE(form.songMessage->text().contains(QStringLiteral("Table 7 \u00b7 Echo (")))
      << form.songMessage->text().toStdString();
  EXPECT_TRUE(form.songMessage->text().contains(QStringLiteral("Table 7 keeps its turn")));
  EXPECT_TRUE(form.Text8->text().isEmpty()) << "the main window does not name a song that is not playing";
  EXPECT_TRUE(rotationWindow.problemLine->isVisible()) << "the Rotation window tells it";
  EXPECT_TRUE(rotationWindow.problemLine->text().contains(QStringLiteral("Did not play")));
  EXPECT_TRUE(dialogs.messages.empty()) << "no box holds up the show";

  const queue::QueuedSong& echo = formServices.songs.at(0);
  EXPECT_FALSE(echo.played);
  EXPECT_TRUE(echo.failed);
  EXPECT_NE(form.ListView1->model()->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0))
      << "not drawn as played";
  EXPECT_EQ(waiting(), QStringLiteral("7 12")) << "7 keeps its place";
  const queue::Turn seven = rotationWindow.model().turns().at(0);
  EXPECT_TRUE(seven.blocked);
  EXPECT_EQ(seven.sung, 0);
  EXPECT_EQ(rotationWindow.model().index(0, console::RotationModel::WaitColumn).data().toString(),
            QStringLiteral("passed over"));

  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Alpha")) << "the rotation moves on to the next table";
  ASSERT_TRUE(playsPast(0.3));
  EXPECT_TRUE(form.songMessage->text().isEmpty()) << "a song that plays clears the message";
  EXPECT_EQ(waiting(), QStringLiteral("7 12"));
  form.Command7->click();
  ASSERT_TRUE(history.waitForWrites(10000));

  console::HistoryWindow window(history, dialogs, QString());
  window.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.model().loaded() && window.model().rowCount() == 2; }, 10000));
  EXPECT_EQ(window.model().index(1, history::HistoryModel::TitleColumn).data().toString(), QStringLiteral("Echo.avi"));
  EXPECT_EQ(window.model().index(1, history::HistoryModel::PlayedColumn).data().toString(),
            QStringLiteral("did not play"));
  EXPECT_NE(window.model().index(0, history::HistoryModel::PlayedColumn).data().toString(),
            QStringLiteral("did not play"));
}

// A zip that holds no song fails while it is handed to the player: told and
// kept the same way.
TEST_F(ConsoleTest, AZipWithoutASongIsToldAtOnceAndItsTableKeepsItsTurn) {
  const QString notes = dir.filePath(QStringLiteral("notes.txt"));
  {
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no song here\n");
  }
  const QString zip = dir.filePath(QStringLiteral("Foxtrot.zip"));
  ASSERT_TRUE(test::writeZip(zip, {{QByteArray("notes.txt"), notes}}));
  ASSERT_EQ(formServices.songs.add({QStringLiteral("9"), QStringLiteral("Foxtrot.zip"), pathToBytes(zip)}),
            queue::AddResult::Added);
  queue("Alpha", "12");
  pressPlayNext();
  EXPECT_TRUE(form.songMessage->text().contains(QStringLiteral("Table 9 keeps its turn")))
      << form.songMessage->text().toStdString();
  EXPECT_TRUE(formServices.songs.at(0).failed);
  EXPECT_FALSE(formServices.songs.at(0).played);
  EXPECT_EQ(waiting(), QStringLiteral("9 12"));
  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Alpha"));
}

// A queued file moved away before its turn is found as it waits: the
// Rotation window tells it, and Play Next passes it over without a try; once
// it is back, its table sings in the place it kept.
TEST_F(ConsoleTest, AQueuedFileGoneBeforeItsTurnIsToldAndPassedOver) {
  app::WaitingSongCheck check(formServices.songs, 60000);
  QSignalSpy checked(&check, &app::WaitingSongCheck::checked);
  queue("Alpha", "7");
  queue("Bravo", "12");
  rotationWindow.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&rotationWindow));
  ASSERT_TRUE(checked.count() > 0 || checked.wait(10000));
  EXPECT_TRUE(rotationWindow.problemLine->isHidden()) << "both files are there";

  const QString away = dir.filePath(QStringLiteral("Away"));
  ASSERT_TRUE(QDir().mkdir(away));
  ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("Alpha.avi")), away + QStringLiteral("/Alpha.avi")));
  check.checkSoon();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rotationWindow.problemLine->isVisible(); }, 10000));
  EXPECT_TRUE(rotationWindow.problemLine->text().contains(QStringLiteral("Table 7")));
  EXPECT_TRUE(rotationWindow.problemLine->text().contains(QStringLiteral("the file is gone")));
  EXPECT_EQ(rotationWindow.model().index(0, console::RotationModel::SongColumn).data(Qt::ForegroundRole).value<QColor>(),
            QColor(176, 96, 0));
  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Bravo"));
  EXPECT_FALSE(formServices.songs.at(0).failed) << "never tried";

  ASSERT_TRUE(QFile::rename(away + QStringLiteral("/Alpha.avi"), dir.filePath(QStringLiteral("Alpha.avi"))));
  check.checkSoon();
  ASSERT_TRUE(QTest::qWaitFor([&] { return rotationWindow.problemLine->isHidden(); }, 10000));
  pressPlayNext();
  EXPECT_EQ(playing(), QStringLiteral("Alpha"));
}

}  // namespace
}  // namespace melvora
