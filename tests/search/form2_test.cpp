// The search window on a real (offscreen or Xvfb) display: its design
// values, the search, filter and add flows, and its life cycle.
#include "search/form2.h"

#include "common/appinfo.h"
#include "widgets/placement.h"
#include "common/pathcodec.h"
#include "widgets/dirlistbox.h"
#include "widgets/drivelistbox.h"
#include "rows/reportlistmodel.h"
#include "widgets/reportlistview.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

namespace melvora {
namespace {

// Each test gets a fresh temporary folder tree holding four empty files, three of them ending in
// .avi in mixed case across two folder levels. The form is declared last, so it is built after the
// song queue, the fake dialogs and the services it is handed, and destroyed before them.
class Form2Test : public ::testing::Test {
 protected:
  // Parent folders are made first because QFile will not create missing folders. Opening for
  // writing creates each file empty, and the QFile closes it when it leaves scope. The window is
  // shown only once the tree exists.
  void SetUp() override {
    ASSERT_TRUE(tree.isValid());
    for (const char* rel : {"Love Me.avi", "other.mp4", "sub/lala love.avi", "sub/deep/Blue.AVI"}) {
      const QString path = tree.path() + u'/' + QString::fromUtf8(rel);
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    form.showWindow();
  }

  // This dereferences ListView1's model, so it may only be called while the form is loaded; after
  // close() ListView1 is null.
  ReportListModel& results() { return *form.ListView1->reportList(); }
  ReportListModel& matches() { return *form.ListView2->reportList(); }
  // Points the folder list at the tree and runs a disk search. The ASSERT returns only from this
  // helper, so callers continue even if setPath fails.
  void searchTree() {
    ASSERT_TRUE(form.Dir1->setPath(tree.path()));
    form.Command1_Click();
  }

  QTemporaryDir tree;
  queue::SongQueue songs;
  test::FakeDialogs dialogs;
  test::RealServices services;
  Form2 form{songs, dialogs, services.folders, services.volumes};
};

// The window has a fixed size (minimum equals maximum), a minimize button, no maximize button and
// no parent.
TEST_F(Form2Test, DesignValues) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Search Item"));
  EXPECT_EQ(form.size(), QSize(855, 384));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(form.parentWidget(), nullptr);

  // Each control's position and size are written in twips and compared against the geometry that
  // twips() gives for them.
  struct Place {
    QWidget* control;
    const char* name;
    int left, top, width, height;
  };
  const Place places[] = {
      {form.Drive1, "Drive1", 120, 240, 5175, 315},       {form.Dir1, "Dir1", 120, 720, 5175, 1215},
      {form.Text1, "Text1", 120, 2040, 5055, 285},        {form.Text2, "Text2", 120, 2400, 2175, 285},
      {form.Combo1, "Combo1", 2400, 2400, 975, 315},      {form.Command1, "Command1", 3600, 2400, 1695, 375},
      {form.ListView1, "ListView1", 120, 2880, 5175, 2175}, {form.Command4, "Command4", 120, 5280, 1215, 375},
      {form.Text3, "Text3", 5400, 240, 7215, 285},        {form.ListView2, "ListView2", 5400, 720, 7215, 3495},
      {form.Label1, "Label1", 5520, 4440, 975, 375},      {form.Text5, "Text5", 6480, 4320, 4695, 405},
      {form.Command2, "Command2", 11400, 4320, 1335, 375}, {form.Check1, "Check1", 6480, 4800, 2175, 375},
      {form.Command3, "Command3", 10800, 4920, 1935, 495}, {form.Text4, "Text4", 4920, 6960, 4575, 285},
  };
  // SCOPED_TRACE names the control in any failure reported inside this loop.
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    ASSERT_NE(p.control, nullptr);
    EXPECT_EQ(p.control->objectName(), QString::fromLatin1(p.name));
    EXPECT_EQ(p.control->geometry(), QRect(twips(p.left), twips(p.top), twips(p.width), twips(p.height)));
  }
  // The three controls set in bold must also be 12 point; Command1 is checked for comparison and
  // must not be bold.
  for (QWidget* bold : {static_cast<QWidget*>(form.Label1), static_cast<QWidget*>(form.Text5),
                        static_cast<QWidget*>(form.Command3)}) {
    EXPECT_TRUE(bold->font().bold());
    EXPECT_EQ(bold->font().pointSize(), 12);
  }
  EXPECT_FALSE(form.Command1->font().bold());

  EXPECT_EQ(form.Command1->text(), QStringLiteral("Search From Disk"));
  EXPECT_EQ(form.Command4->text(), QStringLiteral("&Clear List"));
  EXPECT_EQ(form.Command2->text(), QStringLiteral("Search"));
  EXPECT_EQ(form.Command3->text(), QStringLiteral("Add To List"));
  EXPECT_EQ(form.Label1->text(), QStringLiteral("Search "));
  EXPECT_EQ(form.Check1->text(), QStringLiteral("Auto Search"));
  EXPECT_EQ(form.Check1->checkState(), Qt::Unchecked);
  EXPECT_EQ(form.Text2->text(), QStringLiteral("*.avi"));
  EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("*.avi"));
  QStringList items;
  for (int i = 0; i < form.Combo1->count(); ++i) items << form.Combo1->itemText(i);
  EXPECT_EQ(items, (QStringList{QStringLiteral("*.avi"), QStringLiteral("*.mpeg"), QStringLiteral("*.dat"),
                                QStringLiteral("*.mp4"), QStringLiteral("*.mpg"), QStringLiteral("*.*"),
                                QStringLiteral("*.cdg"), QStringLiteral("*.zip"), QStringLiteral("*.mkv"),
                                QStringLiteral("*.mp3")}));
  // Only Text5 accepts typing; the other four text boxes are read-only displays.
  for (QLineEdit* readOnly : {form.Text1, form.Text2, form.Text3, form.Text4}) EXPECT_TRUE(readOnly->isReadOnly());
  EXPECT_FALSE(form.Text5->isReadOnly());
  EXPECT_EQ(form.Text1->text(), form.Dir1->path()) << "the folder box and the folder list agree";
  // Columns are indexed from 0: the results list has a "FileName" header on column 1 and a
  // 7000-twip column 2, while the match list's column 0 has no header.
  EXPECT_EQ(results().columns()[1].header, QStringLiteral("FileName"));
  EXPECT_EQ(results().columns()[2].widthTwips, 7000);
  EXPECT_EQ(matches().columns()[0].header, QString());
  EXPECT_EQ(matches().columns()[1].widthTwips, 5000);

  // Tab order, as the named controls come in the focus chain.
  const QStringList expectedOrder = {QStringLiteral("Command1"),
                                     QStringLiteral("Text1"), QStringLiteral("Text2"), QStringLiteral("Text3"),
                                     QStringLiteral("Text4"), QStringLiteral("Drive1"), QStringLiteral("Dir1"),
                                     QStringLiteral("ListView1"), QStringLiteral("Combo1"), QStringLiteral("Text5"),
                                     QStringLiteral("ListView2"), QStringLiteral("Command3"), QStringLiteral("Check1"),
                                     QStringLiteral("Command2"), QStringLiteral("Command4")};
  // The focus chain is circular and also holds unnamed or unlisted widgets. The walk starts at
  // Command1 and records each listed name the first time it is seen. It stops once all fifteen are
  // found, or after 200 steps so that a missing control cannot loop forever.
  QStringList chain;
  QWidget* at = form.Command1;
  for (int i = 0; i < 200 && chain.size() < expectedOrder.size(); ++i, at = at->nextInFocusChain())
    if (expectedOrder.contains(at->objectName()) && !chain.contains(at->objectName())) chain << at->objectName();
  EXPECT_EQ(chain, expectedOrder);
}

TEST_F(Form2Test, SearchesContinueNumberingUntilCleared) {
  // The starting folder holds none of the files, so this search adds no rows.
  form.Command1_Click();  // the folder the lists start on: no videos there
  EXPECT_EQ(results().count(), 0);
  searchTree();
  EXPECT_EQ(form.Text1->text(), tree.path());
  // Rows are numbered from 1 and the search goes into subfolders: the *.avi search matches "Love
  // Me.avi", "lala love.avi" and "Blue.AVI", so case does not matter. Column 2 holds the full
  // path.
  ASSERT_EQ(results().count(), 3);
  EXPECT_EQ(results().text(1, 2), tree.path() + QStringLiteral("/Love Me.avi"));
  // A second search appends rather than replaces: the same three files become rows 4 to 6, and
  // column 0 keeps counting up to 6.
  searchTree();
  ASSERT_EQ(results().count(), 6);
  EXPECT_EQ(results().text(6, 0), QStringLiteral("6"));
  EXPECT_EQ(form.Text1->text(), tree.path());  // the search never changes the folder box
  // Clearing resets the numbering. The next search, still on the tree folder held in Text1, starts
  // again at 1 with three rows.
  form.Command4_Click();
  form.Command1_Click();
  EXPECT_EQ(results().text(1, 0), QStringLiteral("1"));
  EXPECT_EQ(results().count(), 3);
}

// Typing into the combo's edit box and pressing Return neither changes the pattern in Text2 nor
// adds an item.
TEST_F(Form2Test, OnlyAChoiceFromTheListSetsThePattern) {
  const int patterns = form.Combo1->count();
  QTest::keyClicks(form.Combo1->lineEdit(), QStringLiteral("x"));
  form.Combo1->setEditText(QStringLiteral("*.mp4"));
  QTest::keyClick(form.Combo1->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(form.Text2->text(), QStringLiteral("*.avi"));
  EXPECT_EQ(form.Combo1->count(), patterns) << "typing adds no pattern";
  // Only the activated signal, which here is emitted by hand after choosing index 3 ("*.mp4"),
  // copies the choice into Text2. The next search then finds only other.mp4.
  form.Combo1->setCurrentIndex(3);
  Q_EMIT form.Combo1->activated(3);
  EXPECT_EQ(form.Text2->text(), QStringLiteral("*.mp4"));
  searchTree();
  ASSERT_EQ(results().count(), 1);
  EXPECT_EQ(results().text(1, 1), QStringLiteral("other.mp4"));
}

// Matching ignores case: "LOVE" picks "Love Me.avi" and "lala love.avi" out of the three results,
// keeping the order of the results list.
TEST_F(Form2Test, FilterRunsOnSearchOrWhileAutoSearchIsTicked) {
  searchTree();
  QTest::keyClicks(form.Text5, QStringLiteral("LOVE"));
  EXPECT_EQ(matches().count(), 0);  // Auto Search is off
  form.Command2_Click();
  ASSERT_EQ(matches().count(), 2);
  EXPECT_EQ(matches().text(1, 1), QStringLiteral("Love Me.avi"));
  EXPECT_EQ(matches().text(2, 2), tree.path() + QStringLiteral("/sub/lala love.avi"));
  // Ticking Auto Search runs no filter by itself; after that, each edit of Text5 reruns the
  // filter.
  form.Check1->setCheckState(Qt::Checked);
  EXPECT_EQ(matches().count(), 2);  // ticking alone runs nothing
  form.Text5->clear();
  QTest::keyClicks(form.Text5, QStringLiteral("la"));
  ASSERT_EQ(matches().count(), 2);  // "lala" twice
  EXPECT_EQ(matches().text(2, 0), QStringLiteral("2"));
  // Command4 clears only the results list. Searching again then filters an empty list, and that
  // leaves the match list empty too.
  form.Command4_Click();  // the match list stays
  EXPECT_EQ(matches().count(), 2);
  form.Command2_Click();  // an empty result list empties it
  EXPECT_EQ(matches().count(), 0);
}

// With nothing chosen, Add To List shows a critical message titled with the application title and
// never asks for a table number.
TEST_F(Form2Test, AddToListQueuesTheLastClickedFile) {
  form.Command3_Click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("Please select files!"));
  EXPECT_EQ(dialogs.messages[0].icon, IDialogs::Icon::Critical);
  EXPECT_EQ(dialogs.messages[0].title, appTitle());
  EXPECT_TRUE(dialogs.inputsAsked.empty());

  searchTree();
  form.Text5->setText(QStringLiteral("blue"));
  form.Command2_Click();
  // Only "Blue.AVI" matches "blue", so it is row 1 of the match list. A click in either list sets
  // Text3 to the file name and Text4 to the full path, and the later click wins.
  form.ListView2_ItemClick(1);
  EXPECT_EQ(form.Text3->text(), QStringLiteral("Blue.AVI"));
  form.ListView1_ItemClick(1);  // the last clicked list decides
  EXPECT_EQ(form.Text3->text(), QStringLiteral("Love Me.avi"));
  EXPECT_EQ(form.Text4->text(), tree.path() + QStringLiteral("/Love Me.avi"));

  // Two songs are queued first, so the added song lands at index 2. Answers are used in order: a
  // null string stands for Cancel, spaces alone are refused, and neither adds a song or shows a
  // message.
  songs.add({QStringLiteral("7"), QStringLiteral("a"), "/a"});
  songs.add({QStringLiteral("8"), QStringLiteral("b"), "/b"});
  dialogs.inputAnswers = {QString(), QStringLiteral("   "), QStringLiteral(" 12 "), QStringLiteral("14")};
  form.Command3_Click();  // Cancel
  form.Command3_Click();  // spaces only
  EXPECT_EQ(songs.count(), 2);
  EXPECT_EQ(dialogs.messages.size(), 1u);
  form.Command3_Click();
  ASSERT_EQ(songs.count(), 3);
  EXPECT_EQ(dialogs.inputsAsked.back().prompt, QStringLiteral("Please Insert Table/Room number"));
  EXPECT_EQ(dialogs.inputsAsked.back().title, QStringLiteral("Song To Table?"));
  // " 12 " is stored as " 12": trailing spaces are dropped and leading ones are kept. The path is
  // stored as the bytes that pathToBytes gives for the shown path.
  EXPECT_EQ(songs.at(2).table, QStringLiteral(" 12"));  // leading spaces kept
  EXPECT_EQ(songs.at(2).title, QStringLiteral("Love Me.avi"));
  EXPECT_EQ(songs.at(2).path, pathToBytes(tree.path() + QStringLiteral("/Love Me.avi")));

  // Text3 and Text4 outlast the cleared list, so a second add queues the same file with the next
  // answer, "14".
  form.Command4_Click();  // clearing the results keeps the chosen file
  form.Command3_Click();
  ASSERT_EQ(songs.count(), 4);
  EXPECT_EQ(songs.at(3).table, QStringLiteral("14"));
  EXPECT_EQ(songs.at(3).title, QStringLiteral("Love Me.avi"));
}

// A search that finds nothing says so once it has ended; one that finds
// rows says nothing.
TEST_F(Form2Test, SearchThatFindsNothingSaysSo) {
  searchTree();
  EXPECT_TRUE(dialogs.messages.empty());
  form.Combo1->setCurrentIndex(1);
  Q_EMIT form.Combo1->activated(1);  // "*.mpeg"
  form.Command1_Click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("No file matching *.mpeg was found in %1.").arg(tree.path()));
  EXPECT_EQ(dialogs.messages[0].icon, IDialogs::Icon::Information);
  EXPECT_EQ(dialogs.messages[0].title, appTitle());
  EXPECT_EQ(results().count(), 3);  // the earlier rows stay
  // A folder that does not exist gives a second message. The override cursor must be gone
  // afterwards, so any busy cursor is removed on the failure path as well.
  form.Text1->setText(tree.path() + QStringLiteral("/gone"));
  form.Command1_Click();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[1].text, QStringLiteral("The folder %1/gone cannot be read.").arg(tree.path()));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// While the search runs, the list shows the rows found so far and the
// window is painted, but no event is handled: neither input nor any other
// handler runs in the middle.
TEST_F(Form2Test, LongSearchPaintsItsProgressAndHandlesNoEvent) {
  // 60 artists times 60 albums, with one song.avi each, gives 3600 matching files. They are
  // created with POSIX calls, which keeps setup quick.
  QTemporaryDir big;
  ASSERT_TRUE(big.isValid());
  const QByteArray root = QFile::encodeName(big.path());
  for (int a = 0; a < 60; ++a) {
    const QByteArray folder = root + "/artist " + QByteArray::number(a);
    ASSERT_EQ(mkdir(folder.constData(), 0755), 0);
    for (int b = 0; b < 60; ++b) {
      const QByteArray album = folder + "/album " + QByteArray::number(b);
      ASSERT_EQ(mkdir(album.constData(), 0755), 0);
      const int fd = open((album + "/song.avi").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      close(fd);
    }
  }
  // Records the results model's row count at each viewport paint. It returns false, so the paint
  // still happens.
  struct PaintLog : QObject {
    ReportListModel* list = nullptr;
    std::vector<int> rowsShown;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) rowsShown.push_back(list->rowCount());
      return false;
    }
  } log;
  log.list = &results();
  form.ListView1->viewport()->installEventFilter(&log);
  // Pending paints from setup are flushed and the log is cleared, so only paints made during the
  // search are counted.
  QApplication::processEvents();
  log.rowsShown.clear();

  bool timerRan = false;
  // A zero-delay timer and a posted key press are both queued before the search. Because neither
  // has run when the search returns, the search does not deliver queued events. Sending an empty
  // keyClicks types nothing.
  QTimer::singleShot(0, &form, [&] { timerRan = true; });
  QTest::keyClicks(form.Text5, QString());  // nothing typed yet
  QCoreApplication::postEvent(form.Text5, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
  form.Text1->setText(big.path());
  QElapsedTimer took;
  took.start();
  form.Command1_Click();
  const qint64 ms = took.elapsed();
  EXPECT_FALSE(timerRan);
  EXPECT_TRUE(form.Text5->text().isEmpty());
  ASSERT_EQ(results().count(), 3600);
  const bool partial = std::any_of(log.rowsShown.begin(), log.rowsShown.end(), [](int rows) { return rows > 0 && rows < 3600; });
  // A progress paint falls due only after 100 ms, so a partly filled list is required only when
  // the search took at least 150 ms.
  if (ms >= 150) {  // a progress call falls due after 100 ms
    EXPECT_TRUE(partial) << "a " << ms << " ms search painted no rows found so far";
  }
  // Painting is limited to every 100 ms or more.
  EXPECT_LE(log.rowsShown.size(), std::size_t(ms / 100 + 1));
  // Once the event loop runs, the timer fires and the queued key press types "x".
  QApplication::processEvents();
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(form.Text5->text(), QStringLiteral("x"));  // input waits, then is handled
  std::fprintf(stderr, "# the search took %lld ms and painted %zu times\n", static_cast<long long>(ms), log.rowsShown.size());
}

// Names that are not UTF-8: shown readably, searched as shown, queued with
// the exact path.
TEST_F(Form2Test, NamesThatAreNotUtf8AreShownReadablyAndQueuedExactly) {
  const QByteArray file = QFile::encodeName(tree.path()) + "/sub/caf\xe9 song.avi";
  const int fd = open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  searchTree();
  int row = 0;
  // The row is found by turning column 2 back into bytes and comparing it with the raw path, so
  // the shown path must convert back to the exact bytes.
  for (int r = 1; r <= results().count(); ++r)
    if (pathToBytes(results().text(r, 2)) == file) row = r;
  ASSERT_GT(row, 0);
  EXPECT_EQ(results().data(results().index(row - 1, 1), Qt::DisplayRole).toString(), QStringLiteral("café song.avi"));
  // Filtering works on the shown name, and "CAFÉ" matches it regardless of case.
  form.Text5->setText(QStringLiteral("CAFÉ"));
  form.Command2_Click();
  ASSERT_EQ(matches().count(), 1);
  form.ListView2_ItemClick(1);
  EXPECT_EQ(form.Text3->text(), QStringLiteral("café song.avi"));
  dialogs.inputAnswers = {QStringLiteral("4")};
  form.Command3_Click();
  ASSERT_EQ(songs.count(), 1);
  EXPECT_EQ(songs.at(0).title, QStringLiteral("café song.avi"));
  // The queued path must equal the raw bytes, and stat confirms that it names the real file.
  EXPECT_EQ(songs.at(0).path, file);
  struct stat info;
  EXPECT_EQ(stat(songs.at(0).path.constData(), &info), 0);
}

TEST_F(Form2Test, FullSongListTakesNoMoreSongs) {
  // With the queue already at kMaxSongs, adding is refused before any table number is asked for,
  // and the message mentions "full".
  for (int i = 1; i <= queue::kMaxSongs; ++i) songs.add({QStringLiteral("1"), QStringLiteral("t"), "/t"});
  searchTree();
  form.ListView1_ItemClick(1);
  dialogs.inputAnswers = {QStringLiteral("5")};
  form.Command3_Click();
  EXPECT_EQ(songs.count(), queue::kMaxSongs);
  EXPECT_TRUE(dialogs.inputsAsked.empty());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("full")));
}

// Every setting here differs from its default, so reopening the window can show that each one was
// reset.
TEST_F(Form2Test, ClosingDiscardsEverythingAndShowingStartsAfresh) {
  searchTree();
  form.ListView1_ItemClick(2);
  form.Text5->setText(QStringLiteral("x"));
  form.Check1->setCheckState(Qt::Checked);
  form.Combo1->setCurrentIndex(5);
  Q_EMIT form.Combo1->activated(5);
  // Showing an open window keeps its state: the three rows survive.
  form.showWindow();  // already open: only comes to the front
  EXPECT_EQ(results().count(), 3);
  // Closing unloads the form and nulls its controls. results() and matches() must not be called
  // until it is shown again.
  form.close();
  EXPECT_FALSE(form.isLoaded());
  EXPECT_EQ(form.ListView1, nullptr);
  // Calling a handler while the form is unloaded does nothing.
  form.Command1_Click();  // nothing to act on: harmless
  form.showWindow();
  EXPECT_EQ(results().count(), 0);
  EXPECT_EQ(matches().count(), 0);
  EXPECT_EQ(form.Text2->text(), QStringLiteral("*.avi"));
  EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("*.avi"));
  EXPECT_EQ(form.Check1->checkState(), Qt::Unchecked);
  EXPECT_TRUE(form.Text3->text().isEmpty());
  EXPECT_TRUE(form.Text4->text().isEmpty());
  EXPECT_TRUE(form.Text5->text().isEmpty());
  EXPECT_EQ(form.Text1->text(), form.Dir1->path()) << "the folder box and the folder list agree";
}

// Setting a drive that cannot be read leaves the folder list and the folder box on the tree, puts
// the old drive back and shows a message that names the drive.
TEST_F(Form2Test, UnreadableDriveLeavesTheListsAndSaysSo) {
  ASSERT_TRUE(form.Dir1->setPath(tree.path()));
  const QString drive = form.Drive1->drive();
  form.Drive1->setDrive(tree.path() + QStringLiteral("/no such volume"));
  form.Drive1_Change();
  EXPECT_EQ(form.Dir1->path(), tree.path());
  EXPECT_EQ(form.Text1->text(), tree.path());
  EXPECT_EQ(form.Drive1->drive(), drive);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("no such volume")));
  // A readable drive moves the folder list and the folder box.
  form.Drive1->setDrive(QStringLiteral("/"));
  form.Drive1_Change();
  EXPECT_EQ(form.Dir1->path(), QStringLiteral("/"));
  EXPECT_EQ(form.Text1->text(), QStringLiteral("/"));
}

}  // namespace
}  // namespace melvora
