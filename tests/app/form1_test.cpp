// The main window under a real display: its controls and menus, and each
// handler against real folders, the recording player and scripted boxes.
#include "app/form1.h"
#include "common/pathcodec.h"
#include "library/songtitles.h"
#include "widgets/dirlistbox.h"
#include "widgets/drivelistbox.h"
#include "widgets/filelistbox.h"
#include "widgets/reportlistview.h"

#include "tests/support/services.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/fakeplayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace melvora {
namespace {

using test::FakeDialogs;
using test::FakePlayerHost;

void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

class Form1Test : public ::testing::Test {
 protected:
  void SetUp() override { form.quitApplication = [this] { ++quits; }; }
  // A folder with the given files, shown in the browser panel.
  void browse(std::initializer_list<const char*> names) {
    // Each name becomes an empty file in the fixture's folder. Dir1 then moves there, and File1
    // must follow Dir1 to the same path before any test reads it. The assert is what ties the two
    // lists together.
    ASSERT_TRUE(dir.isValid());
    for (const char* name : names) touch(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(form.Dir1->setPath(dir.path()));
    ASSERT_EQ(form.File1->path(), dir.path());
  }
  // Each pair is a table and a full path. The queued title is the path's last part and the path is
  // kept as raw bytes, so {"5", "/s/One.avi"} queues table "5", title "One.avi", path
  // "/s/One.avi".
  void addSongs(std::initializer_list<std::pair<const char*, const char*>> tableAndPath) {
    for (const auto& [table, path] : tableAndPath)
      songs().add({QString::fromUtf8(table), QFileInfo(QString::fromUtf8(path)).fileName(), QByteArray(path)});
  }
  // The queue lives in the services that the form was built from. A test can edit it directly and
  // the song list shows the change.
  queue::SongQueue& songs() { return formServices.songs; }
  // What the song list shows in a cell (row 1-based), and a title's colour.
  QString cell(int row, int column) { return form.ListView1->model()->index(row - 1, column).data().toString(); }
  // The model's rows are 0-based, so row 1 here is model row 0. A cell with no foreground colour
  // gives a null value, which converts to an invalid QColor; the tests use that to mean "not
  // marked".
  QColor colour(int row, int column) {
    return form.ListView1->model()->index(row - 1, column).data(Qt::ForegroundRole).value<QColor>();
  }

  // Members are built in the order they are declared. The folder, host, dialogs and services
  // therefore exist before `form`, which is built from them, and are destroyed after it.
  QTemporaryDir dir;
  FakePlayerHost host;
  FakeDialogs dialogs;
  test::RealServices formServices;
  // The form is wired to this fixture's fake dialogs and recording player host, so every box it
  // opens and every player call it makes is captured for the checks below.
  Form1 form{formServices.with(dialogs, host)};
  int quits = 0;
};

// --- The window, its controls and menus ---

struct ControlRow {
  // The objectName that findChild looks up. `kind` is a class name checked with QObject::inherits,
  // so a subclass also passes.
  const char* name;
  const char* kind;
  const char* caption;  // nullptr: not a captioned control
  // Geometry in the table's units. The test divides each value by 15 to get pixels.
  int left, top, width, height;
};

// One row per named control on the client area. The test below checks that each exists, is of the
// right class, has the right caption and sits in the right place.
const ControlRow kControls[] = {
    {"Drive1", "melvora::DriveListBox", nullptr, 120, 120, 2895, 315},
    {"Dir1", "melvora::DirListBox", nullptr, 120, 480, 2895, 3690},
    {"File1", "melvora::FileListBox", nullptr, 3120, 120, 3375, 2820},
    {"Check4", "QCheckBox", "Auto Popup Video", 3240, 3120, 1815, 255},
    {"Command8", "QPushButton", "&Add Song", 5400, 3120, 1095, 375},
    {"Command12", "QPushButton", "Manage And Search", 3240, 3720, 3255, 375},
    {"Label1", "QLabel", "Path Name", 120, 4320, 795, 195},
    {"Text1", "QLineEdit", "", 1800, 4320, 4455, 285},
    {"Label2", "QLabel", "Filename", 120, 4680, 630, 195},
    {"Text3", "QLineEdit", "", 1800, 4680, 4455, 285},
    {"Label4", "QLabel", "Dir Path", 120, 5040, 570, 195},
    {"Text5", "QLineEdit", "", 1800, 5040, 4455, 285},
    {"Check1", "QCheckBox", "Remain Existing Name", 1800, 5400, 2415, 255},
    {"Label3", "QLabel", "Replace Name", 120, 5760, 1575, 255},
    {"Text4", "QLineEdit", "", 1800, 5760, 4455, 375},
    {"Label8", "QLabel", "File Name Numbering", 120, 6240, 1575, 375},
    {"Text6", "QLineEdit", "20000", 1800, 6240, 2415, 375},
    {"Check2", "QCheckBox", "Add This Number", 4320, 6240, 1935, 255},
    {"Check3", "QCheckBox", "Running Number", 4320, 6480, 1815, 375},
    {"Command2", "QPushButton", "&Rename", 1800, 6720, 1455, 615},
    {"Label9", "QLabel", "Table", 6720, 0, 615, 255},
    {"Text7", "QLineEdit", "00", 7440, 0, 2535, 525},
    {"Label11", "QLabel", "Current Song Time", 10560, 120, 1455, 255},
    {"Label5", "QLabel", "0", 10560, 480, 1815, 255},
    {"Label10", "QLabel", "Current Song Play", 7440, 600, 1455, 255},
    {"Text8", "QLineEdit", "", 6720, 840, 5655, 465},
    {"Text9", "QLineEdit", "", 6720, 1440, 5655, 525},
    {"Label7", "QLabel", "Song List", 6720, 2040, 4095, 255},
    {"ListView1", "melvora::ReportListView", nullptr, 6720, 2280, 5655, 3255},
    {"Command3", "QPushButton", "Clear &List", 6840, 5760, 1455, 375},
    {"Command4", "QPushButton", "&Pause", 9240, 5760, 975, 375},
    {"Command5", "QPushButton", "&Play Song", 10320, 5760, 975, 375},
    {"Command7", "QPushButton", "&Stop", 11400, 5760, 1095, 375},
    {"Command6", "QPushButton", "Show Player", 6840, 6240, 1455, 375},
    {"Command10", "QPushButton", "Mono L", 9240, 6240, 975, 375},
    {"Command11", "QPushButton", "L-R", 10320, 6240, 975, 375},
    {"Command9", "QPushButton", "Mono R", 11400, 6240, 1095, 375},
    {"Command1", "QPushButton", "&Exit", 11040, 6960, 1455, 375},
    // Beyond the design: where a song that did not play is told.
    {"songMessage", "QLabel", "", 6840, 6720, 4095, 615},
    {"Label6", "QLabel", "Label6", 240, 8760, 2775, 255},
};

// The text that a button, label or line edit shows. Any other widget gives an empty string, but
// such rows carry a null caption and are never compared.
QString captionOf(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  return QString();
}

TEST_F(Form1Test, EveryControlByNameKindCaptionAndPlace) {
  // Text1's parent is taken as the client area; every listed control must share that same parent.
  QWidget* client = form.Text1->parentWidget();
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* w = form.findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(row.kind)) << w->metaObject()->className();
    EXPECT_EQ(w->parentWidget(), client);
    if (row.caption != nullptr) {
      EXPECT_EQ(captionOf(w), QString::fromUtf8(row.caption));
    }
    // Integer division truncates. Drive1's 120, 120, 2895, 315 gives (8, 8, 193, 21), and Label1's
    // width 795 gives 53.
    const QRect expected(row.left / 15, row.top / 15, row.width / 15, row.height / 15);
    if (qobject_cast<QLabel*>(w) != nullptr) {
      // A label may grow to the right (or down, when it wraps) so that its
      // caption is not cut off.
      EXPECT_EQ(w->pos(), expected.topLeft());
      // A label must keep its left and top and must be at least its table size; only widening or
      // heightening is allowed.
      EXPECT_GE(w->height(), expected.height());
      EXPECT_GE(w->width(), expected.width());
      auto* lab = qobject_cast<QLabel*>(w);
      // A wrapping label must be tall enough for its wrapped text at its current width. A
      // single-line label must be as wide as its size hint, less a one-pixel slack.
      if (lab->wordWrap()) {
        EXPECT_LE(lab->heightForWidth(lab->width()), lab->height()) << "caption cut off";
      } else {
        EXPECT_GE(w->width(), w->sizeHint().width() - 1) << "caption cut off";
      }
    } else {
      // Every control that is not a label must match the scaled rectangle exactly.
      EXPECT_EQ(w->geometry(), expected);
    }
  }
  // The room a label grew by runs into no other control.
  for (const ControlRow& row : kControls) {
    // The second pass looks only at labels that ended up wider than their table width; unlisted
    // widgets and unchanged labels are skipped.
    auto* lab = form.findChild<QLabel*>(QString::fromLatin1(row.name));
    if (lab == nullptr || lab->width() == row.width / 15) continue;
    // The table itself lets some captions' boxes reach a pixel into the
    // control below; only the added strip's text line matters here.
    const QRect grown(lab->x() + row.width / 15, lab->y(), lab->width() - row.width / 15,
                      lab->fontMetrics().height());
    // Each direct child of the client area is tested against the strip, so a widened label must
    // not reach over any neighbour.
    for (QWidget* other : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == lab) continue;
      EXPECT_FALSE(grown.intersects(other->geometry()))
          << row.name << " overlaps " << other->objectName().toStdString();
    }
  }
  // Label6 lies below the client area, where it is never seen.
  EXPECT_GE(form.Label6->y(), client->height());
}

TEST_F(Form1Test, WindowFontsColoursAndBoxes) {
  // The title, the client size and the fixed size are compared as literal values.
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Melvora 1.2"));
  QWidget* client = form.Text1->parentWidget();
  EXPECT_EQ(client->size(), QSize(842, 497));
  // The client area sits directly under the menu bar, and the window is exactly the menu bar plus
  // 497 pixels tall.
  EXPECT_EQ(client->y(), form.menuBar->height());
  // Equal minimum and maximum sizes mean the window cannot be resized. The flags below also drop
  // the minimise and maximise buttons but keep the close button.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.height(), form.menuBar->height() + 497);
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

  EXPECT_DOUBLE_EQ(form.Text4->font().pointSizeF(), 9.75);
  EXPECT_DOUBLE_EQ(form.Text7->font().pointSizeF(), 18.0);
  EXPECT_TRUE(form.Text7->font().bold());
  EXPECT_DOUBLE_EQ(form.Text8->font().pointSizeF(), 12.0);
  EXPECT_TRUE(form.Text8->font().bold());
  EXPECT_EQ(form.Label5->font().family(), QStringLiteral("Liberation Sans"));
  EXPECT_DOUBLE_EQ(form.Label5->font().pointSizeF(), 9.75);
  EXPECT_TRUE(form.Label5->font().bold());
  // A QLabel paints its palette's Window colour only when autoFillBackground is on, so both
  // settings are needed for the light yellow box to show.
  EXPECT_TRUE(form.Label5->autoFillBackground());
  EXPECT_EQ(form.Label5->palette().color(QPalette::Window), QColor(255, 255, 192));

  // These fields only display what the form fills in. Text4 (replace name) and Text6 (numbering)
  // are the only two the user types into.
  for (QLineEdit* readOnly : {form.Text1, form.Text3, form.Text5, form.Text7, form.Text8, form.Text9})
    EXPECT_TRUE(readOnly->isReadOnly()) << readOnly->objectName().toStdString();
  for (QLineEdit* typed : {form.Text4, form.Text6}) EXPECT_FALSE(typed->isReadOnly());
  for (QCheckBox* box : {form.Check1, form.Check2, form.Check3, form.Check4}) EXPECT_FALSE(box->isChecked());
  // Command2 being the default button is what lets Return in a rename field press Rename; see
  // EnterRenamesFromTheRenameFieldsOnly.
  EXPECT_TRUE(form.Command2->isDefault());

  EXPECT_EQ(form.Timer1->objectName(), QStringLiteral("Timer1"));
  // The timer ticks every 1000 ms and runs from construction. The exit test checks that it stops.
  EXPECT_EQ(form.Timer1->interval(), 1000);
  EXPECT_TRUE(form.Timer1->isActive());

  const QStringList headers = {QStringLiteral("NO"), QStringLiteral("Table"), QStringLiteral("Song Title")};
  // Column widths are scaled by 15 as well: 500 gives 33, 1200 gives 80 and 7000 gives 466.
  // Columns 3 to 5 must be zero width. Only the first three headers are compared.
  for (int c = 0; c < 6; ++c) {
    const int widthTwips[] = {500, 1200, 7000, 0, 0, 0};
    EXPECT_EQ(form.ListView1->header()->sectionSize(c), widthTwips[c] / 15) << c;
    if (c < 3) {
      EXPECT_EQ(form.ListView1->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
    }
  }
}

TEST_F(Form1Test, TabOrderFollowsTheTabIndexes) {
  const QStringList expected = {
      QStringLiteral("Drive1"),   QStringLiteral("Text4"),    QStringLiteral("File1"),     QStringLiteral("Dir1"),
      QStringLiteral("Text1"),    QStringLiteral("Command2"), QStringLiteral("Text3"),     QStringLiteral("Text5"),
      QStringLiteral("Command1"), QStringLiteral("Check1"),   QStringLiteral("Command4"),  QStringLiteral("Command5"),
      QStringLiteral("Command7"), QStringLiteral("ListView1"), QStringLiteral("Command8"), QStringLiteral("Command9"),
      QStringLiteral("Command10"), QStringLiteral("Command11"), QStringLiteral("Command12"), QStringLiteral("Text6"),
      QStringLiteral("Check2"),   QStringLiteral("Check3"),   QStringLiteral("Check4"),    QStringLiteral("Text7"),
      QStringLiteral("Text8"),    QStringLiteral("Text9"),    QStringLiteral("Command3"),  QStringLiteral("Command6")};
  QStringList walked;
  QWidget* w = form.Drive1;
  // The walk follows the focus chain from Drive1 and records each listed name the first time it is
  // met. Labels, viewports and repeat visits are skipped. The 1000-step cap ends the loop if the
  // chain circles without ever reaching some name; the comparison then fails.
  for (int steps = 0; steps < 1000 && walked.size() < expected.size(); ++steps) {
    if (expected.contains(w->objectName()) && !walked.contains(w->objectName())) walked << w->objectName();
    w = w->nextInFocusChain();
  }
  EXPECT_EQ(walked, expected);
}

TEST_F(Form1Test, Menus) {
  const QList<QAction*> top = form.menuBar->actions();
  // Exactly two top-level menus. Each action's menu() must be the form's own nFiles and mAbout
  // objects.
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->text(), QStringLiteral("&Files"));
  EXPECT_EQ(top[0]->menu(), form.nFiles);
  EXPECT_EQ(top[1]->text(), QStringLiteral("About"));
  EXPECT_EQ(top[1]->menu(), form.mAbout);
  EXPECT_EQ(form.nFiles->objectName(), QStringLiteral("nFiles"));
  EXPECT_EQ(form.mAbout->objectName(), QStringLiteral("mAbout"));
  const QList<QAction*> files = form.nFiles->actions();
  // The design's two items first, then what the program adds, each last in
  // its turn.
  const std::pair<const char*, const char*> items[] = {
      {"mSearch", "Search Files"}, {"mExuit", "&Exit"},           {"mRestore", "Restore Last List"},
      {"mPlayNext", "Play Next"},  {"mTakeTurns", "Tables Take Turns"}, {"mHistory", "History"},
      {"mRotation", "Rotation"},   {"mBreakMusic", "Break Music…"}, {"mLibrary", "Song Library…"},
      {"mRequests", "Requests…"}};
  // The size check forbids extra or missing items. The loop then pins each one's position,
  // objectName and text.
  ASSERT_EQ(files.size(), qsizetype(std::size(items)));
  for (std::size_t i = 0; i < std::size(items); ++i) {
    EXPECT_EQ(files[qsizetype(i)]->objectName(), QString::fromUtf8(items[i].first));
    EXPECT_EQ(files[qsizetype(i)]->text(), QString::fromUtf8(items[i].second));
  }
  // Each opens its window through the hook its owner sets.
  int libraryShown = 0;
  // Each counter proves that its menu item calls the form's hook exactly once per trigger.
  int requestsShown = 0;
  int breakMusicShown = 0;
  form.showLibraryWindow = [&] { ++libraryShown; };
  form.showRequestsWindow = [&] { ++requestsShown; };
  form.showBreakMusicWindow = [&] { ++breakMusicShown; };
  form.mLibrary->trigger();
  form.mRequests->trigger();
  form.mBreakMusic->trigger();
  EXPECT_EQ(libraryShown, 1);
  EXPECT_EQ(requestsShown, 1);
  EXPECT_EQ(breakMusicShown, 1);
  // Without a saved list there is nothing to restore.
  EXPECT_FALSE(form.mRestore->isEnabled());
  // "Tables Take Turns" is a checkable item and starts unchecked. The rotation test toggles it.
  EXPECT_TRUE(form.mTakeTurns->isCheckable());
  EXPECT_FALSE(form.mTakeTurns->isChecked());
  const QList<QAction*> about = form.mAbout->actions();
  ASSERT_EQ(about.size(), 1);
  EXPECT_EQ(about[0]->objectName(), QStringLiteral("mAbouts"));
  EXPECT_EQ(about[0]->text(), QStringLiteral("&About"));

  int searches = 0;
  int abouts = 0;
  // Triggering with no search hook set must not fail. It does not count, so the later total of 2
  // comes from the menu item plus the Command12 button, which calls the same hook.
  form.mSearch->trigger();  // no hook yet: nothing happens
  form.showSearchWindow = [&] { ++searches; };
  form.showAboutBox = [&] { ++abouts; };
  form.mSearch->trigger();
  form.Command12->click();
  form.mAbouts->trigger();
  EXPECT_EQ(searches, 2);
  EXPECT_EQ(abouts, 1);
}

// --- Ending the program and the player window ---

TEST(Form1Start, TheFileBrowserStartsOnTheFolderItsServicesGive) {
  // Here the services are given a start folder. This checks where both lists stand before any user
  // action.
  QTemporaryDir start;
  ASSERT_TRUE(start.isValid());
  // The files are created in reverse order. File1 lists them sorted, so entry 0 is still a.avi.
  for (const char* name : {"b.avi", "a.avi"}) touch(start.filePath(QString::fromUtf8(name)));
  ASSERT_TRUE(QDir(start.path()).mkdir(QStringLiteral("Songs")));
  FakePlayerHost host;
  FakeDialogs dialogs;
  test::RealServices services(start.path());
  Form1 form(services.with(dialogs, host));
  EXPECT_EQ(form.Dir1->path(), start.path());
  EXPECT_EQ(form.Dir1->entryPath(form.Dir1->currentRow()), start.path());
  // The Songs subfolder is Dir1's last entry, and its current row is the start folder itself.
  EXPECT_EQ(form.Dir1->entryPath(form.Dir1->count() - 1), start.filePath(QStringLiteral("Songs")));
  EXPECT_EQ(form.File1->path(), start.path());
  ASSERT_EQ(form.File1->listCount(), 2);
  EXPECT_EQ(form.File1->entry(0), QStringLiteral("a.avi"));
  // Nothing is selected at start, so the fields stay empty until the user picks a file.
  EXPECT_EQ(form.File1->listIndex(), -1);
  // Drive1 shows whichever of its volumes holds the start folder, as volumeOf works it out.
  EXPECT_EQ(form.Drive1->drive(), volumeOf(form.Drive1->volumes(), start.path()));

  // A start folder that cannot be read: the browser stands on the root.
  FakePlayerHost otherHost;
  // The start folder does not exist. Both lists fall back to "/". This second form gets its own
  // player host.
  test::RealServices gone(start.filePath(QStringLiteral("gone")));
  Form1 other(gone.with(dialogs, otherHost));
  EXPECT_EQ(other.Dir1->path(), QStringLiteral("/"));
  EXPECT_EQ(other.File1->path(), QStringLiteral("/"));
}

// The button, the menu item and the window's close box must each end the program the same way.
TEST_F(Form1Test, ExitClosesEveryWindowAndStopsPlayback) {
  struct Way {
    const char* name;
    std::function<void(Form1&)> run;
  };
  const Way ways[] = {{"button", [](Form1& f) { f.Command1->click(); }},
                      {"menu", [](Form1& f) { f.mExuit->trigger(); }},
                      {"close box", [](Form1& f) { f.close(); }}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    FakePlayerHost ownHost;
    FakeDialogs ownDialogs;
    test::RealServices fServices;
    // A fresh form, host and services for each way, so the state of one exit does not carry into
    // the next.
    Form1 f(fServices.with(ownDialogs, ownHost));
    int ended = 0;
    f.quitApplication = [&] { ++ended; };
    // A second top-level widget. Exit must hide it too, not just the form.
    QWidget other;
    f.show();
    other.show();
    way.run(f);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(f.isVisible());
    // Exit must also close the player, quit exactly once and stop the position timer.
    EXPECT_TRUE(ownHost.fake.calls.contains(QStringLiteral("close")));
    EXPECT_FALSE(f.Timer1->isActive());
  }
}

TEST_F(Form1Test, ShowPlayerShowsItWithoutOwner) {
  // Show Player shows the player with no owner and makes no playback call.
  form.Command6->click();
  EXPECT_EQ(host.shows, 1);
  EXPECT_EQ(host.lastOwner, nullptr);
  EXPECT_TRUE(host.fake.calls.isEmpty());
}

// --- File browser panel ---

TEST_F(Form1Test, SelectingAFileFillsTheFields) {
  // The files are listed sorted, with case ignored: abc, b.mpg, Track 01.avi.
  browse({"Track 01.avi", "abc", "b.mpg"});
  ASSERT_EQ(form.File1->listCount(), 3);
  struct Case {
    int index;
    const char* name;
    const char* replaceName;
  };
  // In list order: abc, b.mpg, Track 01.avi.
  const Case cases[] = {{2, "Track 01.avi", "Track 01"}, {0, "abc", ""}, {1, "b.mpg", "b"}};
  // Each selection fills the full path, the name, the replace name and the folder with a trailing
  // slash. The replace name is the name without its extension, and "abc", which has no dot, gives
  // an empty one. NextFileIndex is the index plus one, so selecting index 2 gives 3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(form.File1->setListIndex(c.index));
    EXPECT_EQ(form.Text1->text(), dir.path() + u'/' + QString::fromUtf8(c.name));
    EXPECT_EQ(form.Text3->text(), QString::fromUtf8(c.name));
    EXPECT_EQ(form.Text4->text(), QString::fromUtf8(c.replaceName));
    EXPECT_EQ(form.Text5->text(), dir.path() + u'/');
    EXPECT_EQ(form.NextFileIndex, c.index + 1);
  }
  // Without Auto Popup a selection neither shows nor drives the player.
  EXPECT_EQ(host.shows, 0);
  EXPECT_TRUE(host.fake.calls.isEmpty());

  // Another folder keeps the fields until a file there is selected.
  ASSERT_TRUE(form.Dir1->setPath(QStringLiteral("/")));
  // Changing folder clears File1's selection, but the fields keep the last file's values.
  EXPECT_EQ(form.File1->path(), QStringLiteral("/"));
  EXPECT_EQ(form.File1->listIndex(), -1);
  EXPECT_EQ(form.Text3->text(), QStringLiteral("b.mpg"));
}

TEST_F(Form1Test, ARootFolderFileGetsTwoSlashes) {
  // Joining the root "/" with a slash gives "//". The test is skipped if the machine's root folder
  // holds no file.
  ASSERT_TRUE(form.Dir1->setPath(QStringLiteral("/")));
  if (form.File1->listCount() == 0) GTEST_SKIP() << "no file in the root folder of this machine";
  ASSERT_TRUE(form.File1->setListIndex(0));
  EXPECT_EQ(form.Text1->text(), QStringLiteral("//") + form.File1->entry(0));
  EXPECT_EQ(form.Text5->text(), QStringLiteral("//"));
}

TEST_F(Form1Test, AutoPopupShowsThePlayerOwnedWithoutPlaying) {
  // With Auto Popup checked, each of the two selections shows the player owned by the form. There
  // are two shows and no playback call.
  browse({"a.avi", "b.avi"});
  form.Check4->setChecked(true);
  form.File1->setListIndex(0);
  form.File1->setListIndex(1);
  EXPECT_EQ(host.shows, 2);
  EXPECT_EQ(host.lastOwner, &form);
  EXPECT_TRUE(host.fake.calls.isEmpty());
}

TEST_F(Form1Test, DoubleClickingAFilePlaysIt) {
  browse({"a.avi", "b.avi"});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Clicking first selects the entry, as a real user's double click would. The double click must
  // then load b.avi and play it, in that order, without showing the player.
  const QPoint at = form.File1->entryRect(1).center();
  QTest::mouseClick(form.File1->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(form.File1->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(host.fake.calls,
            (QStringList{QStringLiteral("setURL:") + dir.filePath(QStringLiteral("b.avi")), QStringLiteral("play")}));
  EXPECT_EQ(host.shows, 0);
}

TEST_F(Form1Test, ADriveThatCannotBeReadLeavesEverythingWhereItWas) {
  browse({"a.avi"});
  form.File1->setListIndex(0);
  // Auto refresh is off so that the machine's real mounts do not replace this hand-made volume
  // list. The third volume points at a path that does not exist.
  form.Drive1->setAutoRefresh(false);
  form.Drive1->setVolumes({{QStringLiteral("/"), QStringLiteral("/")},
                           {dir.path(), QStringLiteral("songs")},
                           {QStringLiteral("/no/such/drive"), QStringLiteral("gone")}});
  form.Drive1->setDrive(QStringLiteral("/"));
  ASSERT_TRUE(form.Dir1->setPath(QStringLiteral("/")));

  // Choosing the unreadable drive gives one warning naming its path. Drive1 returns to "/" at
  // index 0 and Dir1 does not move.
  form.Drive1->activated(2);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("/no/such/drive")));
  EXPECT_EQ(dialogs.messages[0].icon, IDialogs::Icon::Warning);
  EXPECT_EQ(form.Drive1->drive(), QStringLiteral("/"));
  EXPECT_EQ(form.Drive1->currentIndex(), 0);
  EXPECT_EQ(form.Dir1->path(), QStringLiteral("/"));

  // A drive that can be read moves both lists there; the fields stay.
  form.Drive1->activated(1);
  // A readable drive moves Dir1 and File1 to it and clears the file selection. Text3 still shows
  // a.avi and no new message appears.
  EXPECT_EQ(form.Dir1->path(), dir.path());
  EXPECT_EQ(form.File1->path(), dir.path());
  EXPECT_EQ(form.File1->listIndex(), -1);
  EXPECT_EQ(form.Text3->text(), QStringLiteral("a.avi"));
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(Form1Test, TheDriveListFollowsTheFolderAndEachDriveKeepsItsFolder) {
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("inner")));
  form.Drive1->setAutoRefresh(false);
  // Two volumes, the root and the temporary folder, so a path inside the temporary folder belongs
  // to the second.
  form.Drive1->setVolumes({{QStringLiteral("/"), QStringLiteral("/")}, {dir.path(), QStringLiteral("stick")}});
  ASSERT_TRUE(form.Dir1->setPath(QStringLiteral("/")));
  EXPECT_EQ(form.Drive1->drive(), QStringLiteral("/"));
  // Walking Dir1 into dir/inner makes Drive1 switch to the volume that holds it.
  ASSERT_TRUE(form.Dir1->setPath(dir.filePath(QStringLiteral("inner"))));
  EXPECT_EQ(form.Drive1->drive(), dir.path());  // the folder list walked onto the stick
  // Each drive keeps the folder last shown on it. Going back to the second drive returns to
  // dir/inner, not to the drive's top.
  form.Drive1->activated(0);
  EXPECT_EQ(form.Dir1->path(), QStringLiteral("/"));
  form.Drive1->activated(1);
  EXPECT_EQ(form.Dir1->path(), dir.filePath(QStringLiteral("inner")));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Form1Test, AFolderOfMoreThan32767FilesStillSteps) {
  ASSERT_TRUE(dir.isValid());
  // 33000 is more than 32767, the largest signed 16-bit value. Names are zero-padded to five
  // digits so that the sorted order matches the number, which puts 32999.avi at index 32999.
  for (int i = 0; i < 33000; ++i) {
    QFile f(dir.filePath(QStringLiteral("%1.avi").arg(i, 5, 10, QLatin1Char('0'))));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(form.Dir1->setPath(dir.path()));
  ASSERT_EQ(form.File1->listCount(), 33000);
  ASSERT_TRUE(form.File1->setListIndex(32999));
  EXPECT_EQ(form.Text3->text(), QStringLiteral("32999.avi"));
  // The index past the last file, 33000, must also be held without wrapping.
  EXPECT_EQ(form.NextFileIndex, 33000);
}

// --- Rename ---

TEST_F(Form1Test, RenameRenamesThenSelectsTheNextEntry) {
  // Renaming a.avi with replace name "x  " gives x.avi. Trailing spaces are dropped and the
  // extension is kept.
  browse({"a.avi", "b.avi", "c.avi"});
  form.File1->setListIndex(0);
  form.Text4->setText(QStringLiteral("x  "));
  form.Command2->click();
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("x.avi"))));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.avi"))));
  EXPECT_TRUE(host.fake.calls.isEmpty());  // nothing was loaded, so the player was left alone
  // The list is read again (b, c, x) and the entry after the old one selected.
  EXPECT_EQ(form.File1->entry(2), QStringLiteral("x.avi"));
  // After the rename the list is read again as b, c, x. The selection moves to the old index plus
  // one, which is 1 (c.avi), and NextFileIndex becomes 2.
  EXPECT_EQ(form.File1->listIndex(), 1);
  EXPECT_EQ(form.Text3->text(), QStringLiteral("c.avi"));
  EXPECT_EQ(form.NextFileIndex, 2);
  EXPECT_TRUE(dialogs.messages.empty());

  // Onto a name that exists: both files stay, the user is told, the list
  // still moves on.
  form.File1->setListIndex(0);  // b.avi
  // Renaming b.avi to c would hit the existing c.avi. Both files stay, one message is shown, and
  // the selection still moves to index 1, c.avi.
  form.Text4->setText(QStringLiteral("c"));
  form.Command2->click();
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("b.avi"))));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("c.avi"))));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(form.Text3->text(), QStringLiteral("c.avi"));
}

TEST_F(Form1Test, NumberingWalksTheFolder) {
  browse({"Blue.avi", "Paper.mpg"});
  // Add This Number and Running Number both on. With nothing selected, the first Rename only
  // selects entry 0, yet Text6 still goes from 20000 to 20001.
  form.Check2->setChecked(true);
  form.Check3->setChecked(true);
  form.Command2->click();  // nothing selected yet: selects the first entry
  EXPECT_EQ(form.Text3->text(), QStringLiteral("Blue.avi"));
  EXPECT_EQ(form.Text6->text(), QStringLiteral("20001"));
  // Reset to 20000. Two more clicks rename each file to "<number> - <old name>" and step the
  // number each time: 20000 - Blue.avi, then 20001 - Paper.mpg, leaving Text6 at 20002.
  form.Text6->setText(QStringLiteral("20000"));
  form.Command2->click();
  form.Command2->click();
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("20000 - Blue.avi"))));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("20001 - Paper.mpg"))));
  EXPECT_EQ(form.Text6->text(), QStringLiteral("20002"));
  EXPECT_EQ(form.Text4->text(), QStringLiteral("20001 - Paper.mpg"));
}

TEST_F(Form1Test, EnterRenamesFromTheRenameFieldsOnly) {
  browse({"a.avi", "b.avi"});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The window must be active for the key clicks to reach the form's default-button handling.
  QApplication::setActiveWindow(&form);
  QSignalSpy renames(form.Command2, &QPushButton::clicked);
  form.File1->setListIndex(0);
  form.Text4->setFocus();
  form.Text4->setText(QStringLiteral("z"));
  // Return in the replace-name field presses the default Rename button once, which renames a.avi
  // to z.avi.
  QTest::keyClick(form.Text4, Qt::Key_Return);
  EXPECT_EQ(renames.count(), 1);
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("z.avi"))));

  form.ListView1->setFocus();
  // Return in the song list must not rename. Return on a focused Play button presses Play, not
  // Rename, so the spy still counts 1 and the player's last call is play.
  QTest::keyClick(form.ListView1, Qt::Key_Return);
  form.Command5->setFocus();
  QTest::keyClick(form.Command5, Qt::Key_Return);  // a focused button presses itself
  EXPECT_EQ(renames.count(), 1);
  EXPECT_EQ(host.fake.calls.last(), QStringLiteral("play"));
}

// --- Song list ---

TEST_F(Form1Test, AddSongAsksAndNumbersTheRows) {
  // Nothing selected in the browser yet: a row with an empty title.
  dialogs.inputAnswers = {QStringLiteral("9")};
  // The answer "9" still queues a row, with an empty title and an empty path.
  form.Command8->click();
  ASSERT_EQ(songs().count(), 1);
  EXPECT_EQ(cell(1, 2), QString());
  EXPECT_TRUE(songs().at(0).path.isEmpty());

  browse({"Track 01.avi"});
  form.File1->setListIndex(0);
  dialogs.inputAnswers = {QString(), QStringLiteral(""), QStringLiteral("   "), QStringLiteral("  12  "),
                          QStringLiteral("7"), QStringLiteral("8")};
  // Six clicks with answers: a null answer, "", and "   " add nothing. "  12  " keeps its leading
  // spaces but loses its trailing ones, giving "  12". "7" and "8" add rows. That is four rows in
  // all with seven prompts asked, counting the first.
  for (int i = 0; i < 6; ++i) form.Command8->click();
  ASSERT_EQ(dialogs.inputsAsked.size(), 7u);
  EXPECT_EQ(dialogs.inputsAsked[0].prompt, QStringLiteral("Please Insert Table/Room number"));
  EXPECT_EQ(dialogs.inputsAsked[0].title, QStringLiteral("Song To Table?"));
  ASSERT_EQ(songs().count(), 4);
  // The first column numbers the rows from 1 in list order.
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(cell(row, 0), QString::number(row));
  EXPECT_EQ(cell(2, 1), QStringLiteral("  12"));
  EXPECT_EQ(cell(2, 2), QStringLiteral("Track 01.avi"));
  EXPECT_EQ(songs().at(1).path, pathToBytes(dir.filePath(QStringLiteral("Track 01.avi"))));
  EXPECT_EQ(cell(4, 1), QStringLiteral("8"));
  EXPECT_TRUE(dialogs.messages.empty());
}

// Only the file selected in the list as shown is queued: one selected in a
// folder that is no longer open is not.
TEST_F(Form1Test, AddSongQueuesOnlyTheFileSelectedInTheShownList) {
  // The file was selected in the first folder, then the browser moved to another folder with no
  // selection.
  browse({"Track 01.avi"});
  ASSERT_TRUE(form.File1->setListIndex(0));
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  touch(other.filePath(QStringLiteral("Elsewhere.avi")));
  ASSERT_TRUE(form.Dir1->setPath(other.path()));
  EXPECT_EQ(form.Text3->text(), QStringLiteral("Track 01.avi")) << "the fields keep the last selection";
  dialogs.inputAnswers = {QStringLiteral("3")};
  form.Command8->click();
  ASSERT_EQ(songs().count(), 1);
  // The fields still name Track 01.avi, but nothing is selected in the shown list, so the row is
  // queued with no title and no path.
  EXPECT_TRUE(songs().at(0).path.isEmpty());
  EXPECT_EQ(cell(1, 2), QString());
  // Selected there, it is queued.
  ASSERT_TRUE(form.File1->setListIndex(0));
  // Selecting Elsewhere.avi in the shown folder queues its full path.
  dialogs.inputAnswers = {QStringLiteral("4")};
  form.Command8->click();
  ASSERT_EQ(songs().count(), 2);
  EXPECT_EQ(songs().at(1).path, pathToBytes(other.filePath(QStringLiteral("Elsewhere.avi"))));
}

TEST_F(Form1Test, AFullSongListSaysSoAndAddsNothing) {
  // The queue is filled to kMaxSongs with empty songs. One more add must leave the count at the
  // cap and show one message containing "full".
  songs().replaceAll(std::vector<queue::QueuedSong>(queue::kMaxSongs, queue::QueuedSong{}));
  dialogs.inputAnswers = {QStringLiteral("5")};
  form.Command8->click();
  EXPECT_EQ(songs().count(), queue::kMaxSongs);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(QStringLiteral("full")));
}

TEST_F(Form1Test, ClickShowsTheRowAndDoubleClickPlaysAndMarksIt) {
  addSongs({{"5", "/s/One.avi"}, {"12", "/s/Two.avi"}});
  form.ListView1_DblClick();  // before any click: nothing at all
  // With no row clicked yet, a double click plays nothing and colours nothing.
  EXPECT_TRUE(host.fake.calls.isEmpty());
  EXPECT_FALSE(colour(1, 2).isValid());

  // The row number is 1-based. Clicking row 2 sets SelectedSongIndex to 2 and copies its table,
  // title and path into Text7, Text8 and Text9.
  form.ListView1_ItemClick(2);
  EXPECT_EQ(form.SelectedSongIndex, 2);
  EXPECT_EQ(form.Text7->text(), QStringLiteral("12"));
  EXPECT_EQ(form.Text8->text(), QStringLiteral("Two.avi"));
  EXPECT_EQ(form.Text9->text(), QStringLiteral("/s/Two.avi"));
  // Each double click loads and plays the song again. Only that row's title cell turns red; row
  // 1's title and row 2's table cell stay uncoloured.
  form.ListView1_DblClick();
  form.ListView1_DblClick();  // again: plays again, stays red
  EXPECT_EQ(host.fake.calls, (QStringList{QStringLiteral("setURL:/s/Two.avi"), QStringLiteral("play"),
                                          QStringLiteral("setURL:/s/Two.avi"), QStringLiteral("play")}));
  EXPECT_EQ(colour(2, 2), QColor(255, 0, 0));
  EXPECT_FALSE(colour(1, 2).isValid());
  EXPECT_FALSE(colour(2, 1).isValid());
  EXPECT_EQ(host.shows, 0);
}

TEST_F(Form1Test, PlayingARowPutsItsSingerAndTheNextOneOnTheBanner) {
  // Before any row played, the TV between songs names the first row.
  ASSERT_TRUE(host.nextSong);
  // The form installs host.nextSong. It gives nothing for an empty list and the first row's table
  // once rows exist.
  EXPECT_FALSE(host.nextSong().has_value()) << "an empty list names nobody";
  addSongs({{"5", "/s/One.avi"}, {"12", "/s/Two.avi"}, {"7", "/s/Three.avi"}});
  ASSERT_TRUE(host.nextSong().has_value());
  EXPECT_EQ(host.nextSong()->table, QStringLiteral("5"));
  // Playing row 1 puts table 5 on the banner as now, with the title "One", and the row below
  // (table 12) as next.
  form.ListView1_ItemClick(1);
  form.ListView1_DblClick();
  ASSERT_TRUE(host.bannerSongs);
  BannerSongs banner = host.bannerSongs();
  EXPECT_EQ(banner.now.table, QStringLiteral("5"));
  EXPECT_EQ(banner.now.title, QStringLiteral("One"));
  ASSERT_TRUE(banner.next.has_value());
  EXPECT_EQ(banner.next->table, QStringLiteral("12"));
  // Row 2 sung meanwhile: the next is read from the list as it is now.
  songs().markPlayed(1);
  // markPlayed takes a 0-based index, so 1 is row 2. Next is read from the list at call time,
  // which now gives row 3, table 7.
  EXPECT_EQ(host.bannerSongs().next->table, QStringLiteral("7"));
  // A list emptied and filled anew names nobody from it as next.
  dialogs.yesNoAnswers = {true};
  // The list is cleared with Yes and refilled. The banner's now still names the song that was
  // playing, and no new row is offered as next.
  form.Command3->click();
  addSongs({{"1", "/s/a.avi"}, {"2", "/s/b.avi"}});
  banner = host.bannerSongs();
  EXPECT_EQ(banner.now.table, QStringLiteral("5"));
  EXPECT_FALSE(banner.next.has_value());
}

// Once the host uses the rotation (or "Tables Take Turns" is on), the
// banner's next singer is the rotation's next table, not the row below.
TEST_F(Form1Test, TheBannerFollowsTheRotationOnceItIsUsed) {
  // Two rows for table 5, then one for Booth A. Playing row 1 gives table 5 its turn.
  addSongs({{"5", "/s/One.avi"}, {"5", "/s/Two.avi"}, {"Booth A", "/s/Three.avi"}});
  form.playRow(1);
  ASSERT_TRUE(host.bannerSongs);
  EXPECT_EQ(host.bannerSongs().next->title, QStringLiteral("Two")) << "the row below, as before";
  // With Tables Take Turns on, next skips table 5's second row and names Booth A. Unchecking it
  // goes back to the row below.
  form.mTakeTurns->setChecked(true);
  EXPECT_EQ(host.bannerSongs().next->table, QStringLiteral("Booth A")) << "5 has had its turn";
  form.mTakeTurns->setChecked(false);
  EXPECT_EQ(host.bannerSongs().next->title, QStringLiteral("Two"));
  // Play Next takes the rotation even with the item unchecked. It plays Booth A, fills Text7, and
  // from then on the banner's next is the rotation's choice, table 5's "Two".
  form.mPlayNext_Click();  // Booth A: the host uses the rotation
  EXPECT_EQ(host.fake.calls.last(), QStringLiteral("play"));
  EXPECT_EQ(form.Text7->text(), QStringLiteral("Booth A"));
  EXPECT_EQ(host.bannerSongs().now.table, QStringLiteral("Booth A"));
  ASSERT_TRUE(host.bannerSongs().next.has_value());
  EXPECT_EQ(host.bannerSongs().next->title, QStringLiteral("Two")) << "5 again";
  // After "Two" plays, no table has a song left, so next is empty. A third Play Next gives one
  // message and plays nothing.
  form.mPlayNext_Click();
  EXPECT_FALSE(host.bannerSongs().next.has_value()) << "nobody waits";
  form.mPlayNext_Click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("No table has a song waiting")));
}

// The banner names a song as the host's naming patterns read its file,
// whichever window queued it and under whatever title.
TEST(Form1Titles, TheBannerNamesSongsByTheNamingPatterns) {
  // This test builds its own form so that the services can carry a SongTitles object built from
  // the default naming patterns.
  FakePlayerHost host;
  FakeDialogs dialogs;
  test::RealServices formServices;
  const SongTitles titles(defaultNamingPatterns());
  // The lambda runs at once to build the services with `titles` set. `titles` is declared before
  // `form`, so it outlives the form.
  Form1 form{[&] {
    Services services = formServices.with(dialogs, host);
    services.titles = &titles;
    return services;
  }()};
  queue::SongQueue& songs = formServices.songs;
  songs.add({QStringLiteral("5"), QStringLiteral("SC8123-05 - Queen - Bohemian Rhapsody.mp4"),
             QByteArray("/s/SC8123-05 - Queen - Bohemian Rhapsody.mp4")});
  // As the Song Library window and the phones queue it: no extension.
  songs.add({QStringLiteral("Booth A"), QStringLiteral("The Killers \u2013 Mr. Brightside"),
             QByteArray("/s/The Killers - Mr. Brightside.cdg")});
  // The second song's queued title differs from its file name. The banner still names it from the
  // path, so hyphens become the en dash and the .cdg extension is dropped.
  songs.add({QStringLiteral("7"), QStringLiteral("Alpha Song.avi"), QByteArray("/s/Alpha Song.avi")});
  form.playRow(1);
  ASSERT_TRUE(host.bannerSongs);
  BannerSongs banner = host.bannerSongs();
  // The pattern keeps only the artist and the title, joined with an en dash, and drops the file's
  // leading code and its extension.
  EXPECT_EQ(banner.now.title, QStringLiteral("Queen \u2013 Bohemian Rhapsody"));
  ASSERT_TRUE(banner.next.has_value());
  EXPECT_EQ(banner.next->title, QStringLiteral("The Killers \u2013 Mr. Brightside"));
  form.playRow(2);
  // A file name that fits no pattern is shown as the name without its extension.
  EXPECT_EQ(host.bannerSongs().next->title, QStringLiteral("Alpha Song")) << "a name that fits no pattern";
  // Only the banner is renamed. The song list's title column shows the queued title unchanged.
  EXPECT_EQ(form.ListView1->model()->index(0, 2).data().toString(), QStringLiteral("SC8123-05 - Queen - Bohemian Rhapsody.mp4"))
      << "the song list shows what was queued";
}

// The song list takes edits from the keyboard and its menu; the numbers,
// the selected row and the fields above the list follow.
TEST_F(Form1Test, RowsAreRemovedAndMoved) {
  // Rows c, b, a come to the top in turn. The current index and the clicked song are both set to
  // row 3 before the keys are sent.
  addSongs({{"1", "/s/a.avi"}, {"2", "/s/b.avi"}, {"3", "/s/c.avi"}});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.ListView1->setFocus();
  form.ListView1->setCurrentIndex(form.ListView1->model()->index(2, 1));
  form.ListView1_ItemClick(3);
  // Two presses of Ctrl+Up move row 3 to the top. The number column renumbers it 1, and the
  // clicked song and the current index follow it to row 1 (0 in the model).
  QTest::keyClick(form.ListView1, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(form.ListView1, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(cell(1, 1), QStringLiteral("3"));
  EXPECT_EQ(cell(1, 0), QStringLiteral("1"));
  EXPECT_EQ(form.SelectedSongIndex, 1) << "the clicked song moved with its row";
  EXPECT_EQ(form.ListView1->currentIndex().row(), 0);
  // At the top a third Ctrl+Up changes nothing.
  QTest::keyClick(form.ListView1, Qt::Key_Up, Qt::ControlModifier);  // at the top already
  EXPECT_EQ(cell(1, 1), QStringLiteral("3"));

  // Delete asks first. The first answer, No, keeps all three rows. The question names the title
  // and the table of the current row.
  dialogs.yesNoAnswers = {false, true};
  QTest::keyClick(form.ListView1, Qt::Key_Delete);
  EXPECT_EQ(songs().count(), 3) << "No keeps it";
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], QStringLiteral("Remove \"c.avi\" (3) from the song list?"));
  // The second Delete, answered Yes, removes c.avi. The rows renumber, and since the removed row
  // was the one shown above the list, the selection resets to 0 and Text7 to "00".
  QTest::keyClick(form.ListView1, Qt::Key_Delete);
  ASSERT_EQ(songs().count(), 2);
  EXPECT_EQ(cell(1, 1), QStringLiteral("1"));
  EXPECT_EQ(cell(2, 0), QStringLiteral("2"));
  EXPECT_EQ(form.SelectedSongIndex, 0) << "the song shown above the list is gone";
  EXPECT_EQ(form.Text7->text(), QStringLiteral("00"));
  // With the selection reset, a double click plays nothing.
  form.ListView1_DblClick();
  EXPECT_TRUE(host.fake.calls.isEmpty());
}

TEST_F(Form1Test, MouseOnTheSongList) {
  addSongs({{"5", "/s/One.avi"}, {"12", "/s/Two.avi"}});
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QWidget* viewport = form.ListView1->viewport();
  // The centre of row 1's table cell. A real click then a double click must fill the fields, play
  // that song and mark its title red.
  const QPoint first = form.ListView1->visualRect(form.ListView1->model()->index(0, 1)).center();
  QTest::mouseClick(viewport, Qt::LeftButton, {}, first);
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, first);
  EXPECT_EQ(form.Text7->text(), QStringLiteral("5"));
  EXPECT_EQ(host.fake.calls, (QStringList{QStringLiteral("setURL:/s/One.avi"), QStringLiteral("play")}));
  EXPECT_EQ(colour(1, 2), QColor(255, 0, 0));
}

TEST_F(Form1Test, ClearListAsksFirst) {
  addSongs({{"1", "/s/a.avi"}, {"2", "/s/b.avi"}});
  form.ListView1_ItemClick(2);
  // No keeps both rows and the fields. Yes empties the list, resets the selection and the fields,
  // and leaves nothing to double-click.
  dialogs.yesNoAnswers = {false};
  form.Command3->click();
  EXPECT_EQ(songs().count(), 2);
  EXPECT_EQ(form.Text9->text(), QStringLiteral("/s/b.avi"));
  dialogs.yesNoAnswers = {true};
  form.Command3->click();
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(songs().count(), 0);
  EXPECT_EQ(form.SelectedSongIndex, 0);
  EXPECT_EQ(form.Text7->text(), QStringLiteral("00"));
  EXPECT_EQ(form.Text9->text(), QString());
  form.ListView1_DblClick();
  EXPECT_TRUE(host.fake.calls.isEmpty());
  // An empty list asks nothing.
  form.Command3->click();
  EXPECT_EQ(dialogs.questions.size(), 2u);
  // Numbering starts again at 1.
  addSongs({{"3", "/s/c.avi"}});
  EXPECT_EQ(cell(1, 0), QStringLiteral("1"));
}

// --- Playback ---

TEST_F(Form1Test, PlaybackButtonsActOnTheHiddenPlayer) {
  // Each press must add exactly one call to the hidden player, in press order. Pause pressed twice
  // gives two pause calls. Mono L, Mono R and L-R set the balance to -100, 100 and 0, and the
  // player is never shown.
  const std::pair<QPushButton*, const char*> presses[] = {
      {form.Command5, "play"},       {form.Command4, "pause"},      {form.Command4, "pause"},
      {form.Command7, "stop"},       {form.Command10, "balance:-100"}, {form.Command9, "balance:100"},
      {form.Command11, "balance:0"}};
  QStringList expected;
  for (const auto& [button, call] : presses) {
    button->click();
    expected << QString::fromUtf8(call);
  }
  EXPECT_EQ(host.fake.calls, expected);
  EXPECT_EQ(host.shows, 0);
}

TEST_F(Form1Test, TimerShowsPositionAndLength) {
  struct Tick {
    double position;
    std::optional<double> length;
    long long seconds;
    const char* caption;
  };
  // Each tick sets the fake player's position and length, then runs one timer tick by hand. With
  // no length, PositionSeconds still updates but the caption keeps its last text: "0" before any
  // media, "76Sec - 245Sec" later. Positions round half to even, so 74.5 gives 74 and 75.5 gives
  // 76. The length 245.9 shows as 245. The last tick checks values far above 32767.
  const Tick ticks[] = {
      {3.0, std::nullopt, 3, "0"},  // no media yet: keeps the start-up text
      {74.5, 245.9, 74, "74Sec - 245Sec"},
      {75.5, 245.9, 76, "76Sec - 245Sec"},
      {80.0, std::nullopt, 80, "76Sec - 245Sec"},
      {40000.2, 50000.0, 40000, "40000Sec - 50000Sec"},
  };
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.position);
    host.fake.position = t.position;
    host.fake.length = t.length;
    form.Timer1_Timer();
    EXPECT_EQ(form.PositionSeconds, t.seconds);
    EXPECT_EQ(form.Label5->text(), QString::fromUtf8(t.caption));
  }
  EXPECT_EQ(host.shows, 0);
}

}  // namespace
}  // namespace melvora
