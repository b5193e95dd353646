// The drive, folder and file lists of the browser panel, on real folders.
#include "widgets/dirlistbox.h"
#include "widgets/drivelistbox.h"
#include "widgets/filelistbox.h"
#include "platform/folderreader.h"
#include "platform/folderwatcher.h"
#include "platform/volumes.h"
#include "tests/support/rawnames.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace melvora {
namespace {

// Opens the path for writing and closes it when f leaves scope, leaving an empty file.
void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// The expected result leaves out proc, sysfs, tmpfs, cgroup2, the squashfs image and /boot/efi.
// The doubled /mnt/data appears once, the malformed last line is skipped, and the escaped \040
// becomes a space. The roots come out with "/" first and the rest in path order. A label is the
// last part of the path followed by the full root in brackets.
TEST(Volumes, ParsesAMountsTable) {
  const QString table = QStringLiteral(
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "/dev/sda2 / ext4 rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
      "/dev/sr0 /run/media/ann/DISC iso9660 ro 0 0\n"
      "/dev/sda1 /boot/efi vfat rw 0 0\n"
      "/dev/sdc1 /mnt/data ext4 rw 0 0\n"
      "/dev/sdc1 /mnt/data ext4 rw 0 0\n"
      "server:/x /home/ann/nas nfs4 rw 0 0\n"
      "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
      "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
      "broken-line\n");
  const std::vector<Volume> v = parseMounts(table);
  QStringList roots;
  for (const Volume& vol : v) roots << vol.rootPath;
  EXPECT_EQ(roots, (QStringList{QStringLiteral("/"), QStringLiteral("/home/ann/nas"), QStringLiteral("/media/ann/USB STICK"),
                                QStringLiteral("/mnt/data"), QStringLiteral("/run/media/ann/DISC")}));
  EXPECT_EQ(v[0].label, QStringLiteral("/"));
  EXPECT_EQ(v[2].label, QStringLiteral("USB STICK (/media/ann/USB STICK)"));
  // "/" stands first even in an empty table.
  ASSERT_EQ(parseMounts(u"").size(), 1u);
  // A path belongs to the longest root that holds it at a folder boundary, so /mnt/database falls
  // back to "/" even though it begins with the text /mnt/data.
  EXPECT_EQ(volumeOf(v, QStringLiteral("/media/ann/USB STICK/songs")), QStringLiteral("/media/ann/USB STICK"));
  EXPECT_EQ(volumeOf(v, QStringLiteral("/mnt/database")), QStringLiteral("/"));
  EXPECT_EQ(volumeOf(v, QStringLiteral("/mnt/data")), QStringLiteral("/mnt/data"));
}

// Runs against this machine's own mount list, so it checks only that "/" comes first and can be
// read, and that a missing or empty path cannot.
TEST(Volumes, ThisMachineHasARootThatCanBeRead) {
  const std::vector<Volume> v = listVolumes();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].rootPath, QStringLiteral("/"));
  EXPECT_TRUE(volumeReadable(QStringLiteral("/")));
  EXPECT_FALSE(volumeReadable(QStringLiteral("/no/such/volume")));
  EXPECT_FALSE(volumeReadable(QString()));
}

TEST(FolderEntries, OrderAndKinds) {
  QTemporaryDir dir;
  // The names differ in case and start with a dot, a digit or a non-ASCII letter. The folder also
  // gets a hidden folder and three links: to a file, to nothing and to a folder.
  for (const char* name : {"b.avi", "B.avi", "a.avi", "20000 - Z.avi", ".hidden.avi", "Ä.avi", "c.mpg"})
    touch(dir.filePath(QString::fromUtf8(name)));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".cache")));
  ASSERT_EQ(::symlink("a.avi", QFile::encodeName(dir.filePath(QStringLiteral("link.avi"))).constData()), 0);
  ASSERT_EQ(::symlink("missing", QFile::encodeName(dir.filePath(QStringLiteral("dangling.avi"))).constData()), 0);
  ASSERT_EQ(::symlink("sub", QFile::encodeName(dir.filePath(QStringLiteral("sublink"))).constData()), 0);

  // The file list holds hidden files and the link to a file, but no folders, no link to a folder
  // and no dangling link; "Ä.avi" sorts after all the ASCII names here.
  const auto files = readEntries(dir.path(), EntryKind::Files);
  ASSERT_TRUE(files.has_value());
  // Letter case ignored, exact spelling breaks ties; numbers before letters.
  EXPECT_EQ(*files, (QStringList{QStringLiteral(".hidden.avi"), QStringLiteral("20000 - Z.avi"), QStringLiteral("a.avi"),
                                 QStringLiteral("B.avi"), QStringLiteral("b.avi"), QStringLiteral("c.mpg"),
                                 QStringLiteral("link.avi"), QString::fromUtf8("Ä.avi")}));
  // The folder list holds the real folder and the link to one, while the hidden .cache is left
  // out.
  EXPECT_EQ(readEntries(dir.path(), EntryKind::Folders),
            std::optional<QStringList>(QStringList{QStringLiteral("sub"), QStringLiteral("sublink")}));
  // A folder that cannot be read gives no list at all, not an empty one.
  EXPECT_FALSE(readEntries(dir.filePath(QStringLiteral("nope")), EntryKind::Files).has_value());
  // childPath adds no second slash after the root.
  EXPECT_EQ(childPath(QStringLiteral("/"), QStringLiteral("a")), QStringLiteral("/a"));
  EXPECT_EQ(childPath(QStringLiteral("/x"), QStringLiteral("a")), QStringLiteral("/x/a"));
}

// Names that are not UTF-8 are read exactly and shown readably; folder
// paths are cleaned by their text alone.
TEST(FolderEntries, NamesThatAreNotUtf8) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The folder's own name carries a byte that is not UTF-8, so every path below it does too.
  const QString folder = dir.path() + QStringLiteral("/") + pathFromBytes("Chansons fran\xe7" "aises");
  ASSERT_EQ(::mkdir(pathToBytes(folder).constData(), 0755), 0);
  ASSERT_TRUE(test::makeRawFile(folder, "caf\xe9 song.avi", "x"));
  ASSERT_TRUE(test::makeRawFile(folder, "Bar.avi", "x"));
  ASSERT_EQ(::mkdir((pathToBytes(folder) + "/D\xfcsseldorf").constData(), 0755), 0);

  const auto files = readEntries(folder, EntryKind::Files);
  ASSERT_TRUE(files.has_value());
  ASSERT_EQ(files->size(), 2);
  // Bar.avi sorts before the é name, which is why the raw name is at index 1.
  EXPECT_EQ(pathToBytes(files->at(1)), "caf\xe9 song.avi");

  DiskFolderReader reader;
  InotifyFolderWatching watching;
  FileListBox list{reader, watching};
  ASSERT_TRUE(list.setPath(folder));
  EXPECT_EQ(pathToBytes(list.path()), pathToBytes(folder));
  // The list shows each such byte as the matching character, so \xe9 reads as é, while entry() and
  // path() hand back the bytes the disk holds.
  EXPECT_EQ(list.model()->index(1, 0).data().toString(), QString::fromUtf8("caf\u00e9 song.avi"));
  EXPECT_EQ(pathToBytes(list.entry(1)), "caf\xe9 song.avi");

  DirListBox dirs{reader};
  ASSERT_TRUE(dirs.setPath(folder));
  // The current row shows the folder's own name and the last row shows its only subfolder;
  // entryPath keeps the raw bytes, so the subfolder can be opened.
  EXPECT_EQ(dirs.item(dirs.currentRow())->text(), QString::fromUtf8("Chansons fran\u00e7aises"));
  const int sub = dirs.count() - 1;
  EXPECT_EQ(dirs.item(sub)->text(), QString::fromUtf8("D\u00fcsseldorf"));
  EXPECT_EQ(pathToBytes(dirs.entryPath(sub)), pathToBytes(folder) + "/D\xfcsseldorf");
  ASSERT_TRUE(dirs.setPath(dirs.entryPath(sub)));

  // Doubled and trailing slashes and "." go away, and ".." removes the folder before it but stops
  // at the root.
  for (const auto& [in, out] : std::initializer_list<std::pair<const char*, const char*>>{
           {"/", "/"}, {"//a//b/", "/a/b"}, {"/a/./b/../c", "/a/c"}, {"/..", "/"}, {"/a/b/../..", "/"}})
    EXPECT_EQ(cleanFolderPath(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
  // The folder "x" does not exist, so this passes only if cleaning never looks at the disk.
  EXPECT_EQ(pathToBytes(cleanFolderPath(folder + QStringLiteral("/x/.."))), pathToBytes(folder));
  // Called while dir still exists, before its destructor removes the folder.
  test::removeRawNames(dir.path());
}

// The files are made in the order c, a, b, and the list must show them sorted a, b, c. The fixed
// size gives the clicks in later tests real rows to hit.
class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"c.avi", "a.avi", "b.avi"}) touch(dir.filePath(QString::fromUtf8(name)));
    ASSERT_TRUE(list.setPath(dir.path()));
    list.resize(300, 200);
  }
  void TearDown() override { test::removeRawNames(dir.path()); }
  QTemporaryDir dir;
  // Members are built in order, so reader and watching exist before list takes them, and list is
  // destroyed before them.
  DiskFolderReader reader;
  InotifyFolderWatching watching;
  FileListBox list{reader, watching};
};

// A folder that has just been set has nothing selected. A folder that cannot be read makes setPath
// return false and empties the list.
TEST_F(FileListTest, ShowsTheFolderWithNothingSelected) {
  EXPECT_EQ(list.listCount(), 3);
  EXPECT_EQ(list.entry(0), QStringLiteral("a.avi"));
  EXPECT_EQ(list.listIndex(), -1);
  EXPECT_EQ(list.fileName(), QString());
  EXPECT_EQ(list.path(), dir.path());
  EXPECT_FALSE(list.setPath(dir.filePath(QStringLiteral("gone"))));
  EXPECT_EQ(list.listCount(), 0);
}

// Each accepted setListIndex raises fileClicked once, even for the row already selected. An index
// past either end returns false and keeps the selection, and -1 clears it without a signal.
TEST_F(FileListTest, SelectingFromCodeRaisesTheClickOnce) {
  QSignalSpy clicks(&list, &FileListBox::fileClicked);
  QString seen;
  QObject::connect(&list, &FileListBox::fileClicked, &list, [&] { seen = list.fileName(); });
  EXPECT_TRUE(list.setListIndex(1));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(seen, QStringLiteral("b.avi"));  // selected before the handler runs
  EXPECT_TRUE(list.setListIndex(1));          // again, as the rename relies on
  EXPECT_EQ(clicks.count(), 2);
  EXPECT_FALSE(list.setListIndex(3));
  EXPECT_FALSE(list.setListIndex(-2));
  EXPECT_EQ(list.listIndex(), 1);
  EXPECT_TRUE(list.setListIndex(-1));
  EXPECT_EQ(list.listIndex(), -1);
  EXPECT_EQ(clicks.count(), 2);
}

// After the rename the folder holds b, c and d, so d.avi is the third entry; reading again drops
// the old selection and raises no click.
TEST_F(FileListTest, RefreshReadsAgainAndClearsTheSelection) {
  list.setListIndex(0);
  ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("a.avi")), dir.filePath(QStringLiteral("d.avi"))));
  QSignalSpy clicks(&list, &FileListBox::fileClicked);
  list.refresh();
  EXPECT_EQ(list.listIndex(), -1);
  EXPECT_EQ(list.entry(2), QStringLiteral("d.avi"));
  EXPECT_EQ(clicks.count(), 0);
}

// The list follows its folder, also one named in Latin-1: the selected
// entry stays selected, quietly, and the list tells where it now stands.
TEST_F(FileListTest, FollowsItsFolder) {
  const QString folder = dir.path() + QStringLiteral("/") + pathFromBytes("Caf\xe9");
  ASSERT_EQ(::mkdir(pathToBytes(folder).constData(), 0755), 0);
  for (const char* name : {"b.avi", "d.avi"}) ASSERT_TRUE(test::makeRawFile(folder, name, name));
  ASSERT_TRUE(list.setPath(folder));
  // The folder holds b and d, and d.avi at index 1 is selected before the spies start.
  ASSERT_TRUE(list.setListIndex(1));
  QSignalSpy clicks(&list, &FileListBox::fileClicked);
  QSignalSpy moved(&list, &FileListBox::selectionMoved);

  // Adding a.avi in front pushes d.avi to index 2. The selection follows it, one selectionMoved
  // reports 2, and no click is raised.
  ASSERT_TRUE(test::makeRawFile(folder, "a.avi", test::rawContent(dir.path(), "a.avi")));
  ASSERT_TRUE(test::waitFor([&] { return list.listCount() == 3; }, 5000)) << "a copied file did not show up";
  EXPECT_EQ(list.entry(0), u"a.avi");
  EXPECT_EQ(list.fileName(), u"d.avi");
  ASSERT_EQ(moved.count(), 1);
  EXPECT_EQ(moved.front().front().toInt(), 2);

  // A new é-named file and the removal of the selected d.avi come together. The wait ends only
  // once d.avi is gone, after which the raw name sorts last, the selection is cleared and
  // selectionMoved reports -1.
  ASSERT_TRUE(test::makeRawFile(folder, "\xe9t\xe9.avi", "x"));
  ASSERT_EQ(::unlink((pathToBytes(folder) + "/d.avi").constData()), 0);
  ASSERT_TRUE(test::waitFor([&] { return list.listCount() == 3 && list.entry(2) != u"d.avi"; }, 5000));
  EXPECT_EQ(pathToBytes(list.entry(2)), "\xe9t\xe9.avi");
  EXPECT_EQ(list.listIndex(), -1);
  EXPECT_EQ(moved.last().front().toInt(), -1);
  EXPECT_EQ(clicks.count(), 0);

  // Another folder: the first one is no longer followed.
  ASSERT_TRUE(list.setPath(dir.path()));
  moved.clear();
  ASSERT_TRUE(test::makeRawFile(folder, "z.avi", "x"));
  // The half-second pause gives the watcher time to report; the list must still show the three
  // files of dir.
  test::settle(500);
  EXPECT_EQ(list.listCount(), 3);
  EXPECT_EQ(list.entry(0), u"a.avi");
}

TEST_F(FileListTest, UserClickKeyboardAndDoubleClick) {
  // Shown and exposed so that real mouse and key events reach the viewport.
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QStringList events;
  QObject::connect(&list, &FileListBox::fileClicked, &list, [&] { events << QStringLiteral("click:") + list.fileName(); });
  QObject::connect(&list, &FileListBox::fileDoubleClicked, &list, [&] { events << QStringLiteral("dbl:") + list.fileName(); });

  // A click on the second row raises one click for b.avi, and Down moves on to c.avi with another
  // click.
  const QPoint second = list.entryRect(1).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(events, QStringList{QStringLiteral("click:b.avi")});
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(events.last(), QStringLiteral("click:c.avi"));

  events.clear();
  const QPoint first = list.entryRect(0).center();
  // The double-click is sent after a single click on the same row, and the expected events are one
  // click followed by one dbl.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first);
  EXPECT_EQ(events, (QStringList{QStringLiteral("click:a.avi"), QStringLiteral("dbl:a.avi")}));

  // A double-click below the last entry plays nothing.
  events.clear();
  // The point is three pixels above the bottom edge of the viewport.
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, list.viewport()->height() - 3));
  EXPECT_TRUE(events.isEmpty());
}

// Focus that arrives by Tab raises nothing. The first Down then selects row 0 rather than moving
// past it, with one click.
TEST_F(FileListTest, TheFirstArrowPressSelectsTheFirstEntry) {
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QSignalSpy clicks(&list, &FileListBox::fileClicked);
  QFocusEvent tabbedIn(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(&list, &tabbedIn);
  EXPECT_EQ(clicks.count(), 0);  // tabbing in selects nothing
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.listIndex(), 0);
  EXPECT_EQ(clicks.count(), 1);
}

// A successful setPath raises pathChanged once; a missing folder returns false, keeps the path and
// raises nothing.
TEST(DirList, MovesOnlyToFoldersThatCanBeRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("songs/inner")));
  DiskFolderReader reader;
  DirListBox list{reader};
  QSignalSpy changed(&list, &DirListBox::pathChanged);
  ASSERT_TRUE(list.setPath(dir.path()));
  EXPECT_EQ(list.path(), dir.path());
  EXPECT_EQ(changed.count(), 1);
  // Parents from the root down, the folder itself, then its subfolders.
  EXPECT_EQ(list.entryPath(0), QStringLiteral("/"));
  EXPECT_EQ(list.entryPath(list.count() - 1), dir.filePath(QStringLiteral("songs")));
  EXPECT_EQ(list.entryPath(list.currentRow()), dir.path());

  EXPECT_FALSE(list.setPath(dir.filePath(QStringLiteral("missing"))));
  EXPECT_EQ(list.path(), dir.path());
  EXPECT_EQ(changed.count(), 1);

  // The path is cleaned before use, so songs/inner/..// opens songs.
  ASSERT_TRUE(list.setPath(dir.filePath(QStringLiteral("songs/inner/..//"))));
  EXPECT_EQ(list.path(), dir.filePath(QStringLiteral("songs")));
  ASSERT_TRUE(list.setPath(QStringLiteral("/")));
  EXPECT_EQ(list.path(), QStringLiteral("/"));
  // The root has no parent rows, so more than one row means its subfolders are listed.
  EXPECT_EQ(list.count() > 1, true);
}

// The desktop's folder icons come in once the list has been painted; their
// place is kept until then, and later folders get them at once.
TEST(DirList, FolderIconsAfterTheFirstPaint) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("songs/inner")));
  DiskFolderReader reader;
  DirListBox list{reader};
  list.resize(300, 300);
  ASSERT_TRUE(list.setPath(dir.path()));
  const auto pictureOf = [&](const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
  const QImage open = pictureOf(list.style()->standardIcon(QStyle::SP_DirOpenIcon, nullptr, &list));
  const QImage closed = pictureOf(list.style()->standardIcon(QStyle::SP_DirClosedIcon, nullptr, &list));
  // The open and closed pictures must differ, or the later comparison could not tell the rows
  // apart.
  ASSERT_NE(open, closed);
  const QImage before = pictureOf(list.item(0)->icon());
  EXPECT_FALSE(before.isNull());
  // Before any paint the icon slot holds a blank picture; a pixel value of 0 in ARGB32 is fully
  // transparent.
  EXPECT_EQ(before.pixel(8, 8), 0u) << "a blank in the icon's place";

  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  // Rows from the root down to the current folder must show the open icon, and subfolders the
  // closed one. qWaitFor keeps the event loop running until that holds.
  const auto iconsAre = [&] {
    for (int row = 0; row < list.count(); ++row)
      if (pictureOf(list.item(row)->icon()) != (row <= list.currentRow() ? open : closed)) return false;
    return true;
  };
  EXPECT_TRUE(QTest::qWaitFor(iconsAre, 5000));
  ASSERT_TRUE(list.setPath(dir.filePath(QStringLiteral("songs"))));
  // Once the first paint has happened, the rows of a new folder carry their icons without any
  // wait.
  EXPECT_TRUE(iconsAre());
}

TEST(DirList, OpeningAnEntryWithEnterOrDoubleClick) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("songs")));
  DiskFolderReader reader;
  DirListBox list{reader};
  list.resize(300, 300);
  ASSERT_TRUE(list.setPath(dir.path()));
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QSignalSpy changed(&list, &DirListBox::pathChanged);
  QSignalSpy failed(&list, &DirListBox::openFailed);
  // The last row is the subfolder songs; Return opens it and raises pathChanged once.
  list.setCurrentRow(list.count() - 1);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(list.path(), dir.filePath(QStringLiteral("songs")));
  EXPECT_EQ(changed.count(), 1);

  // The parent entry, opened by a double-click.
  const int parentRow = list.currentRow() - 1;
  // Rows run from the root down to the current folder, so the row above it is its parent.
  const QPoint at = list.visualItemRect(list.item(parentRow)).center();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(list.path(), dir.path());

  // A folder that vanished after it was listed: the list stays and says so.
  ASSERT_TRUE(list.setPath(dir.path()));
  // songs is removed after the list shows it, so opening it must fail: the path stays and
  // openFailed carries the folder's path.
  ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("songs"))).removeRecursively());
  list.setCurrentRow(list.count() - 1);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(list.path(), dir.path());
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.front().front().toString(), dir.filePath(QStringLiteral("songs")));
}

TEST(DriveList, PickingADriveRaisesTheChangeOnce) {
  MountedVolumes volumes;
  DriveListBox drives{volumes};
  // Auto refresh is off so that this machine's mounts do not replace the hand-made volume list.
  drives.setAutoRefresh(false);
  // Each volume is given as its root path, then its label.
  drives.setVolumes({{QStringLiteral("/"), QStringLiteral("/")}, {QStringLiteral("/mnt/a"), QStringLiteral("a (/mnt/a)")}});
  drives.setDrive(QStringLiteral("/"));
  QSignalSpy changed(&drives, &DriveListBox::driveChanged);
  drives.activated(1);  // what the toolkit raises when the user picks an item
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.front().front().toString(), QStringLiteral("/mnt/a"));
  EXPECT_EQ(drives.drive(), QStringLiteral("/mnt/a"));
  // previousDrive keeps the drive that was chosen before the change.
  EXPECT_EQ(drives.previousDrive(), QStringLiteral("/"));
  drives.activated(1);  // the same again: no change
  EXPECT_EQ(changed.count(), 1);
  drives.setDrive(QStringLiteral("/"));  // from code: silent
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(drives.currentIndex(), 0);
  // A drive that went away stays shown while it is the chosen one.
  drives.setDrive(QStringLiteral("/mnt/a"));
  // The new list no longer holds /mnt/a, yet it stays chosen and shown, giving two entries.
  drives.setVolumes({{QStringLiteral("/"), QStringLiteral("/")}});
  EXPECT_EQ(drives.drive(), QStringLiteral("/mnt/a"));
  EXPECT_EQ(drives.count(), 2);
}

}  // namespace
}  // namespace melvora
