// The real main window's Rename button over a temporary folder: the fields
// it reads and writes, the next entry it selects, and the message it shows
// when a file cannot be renamed.
#include "app/form1.h"
#include "widgets/reportlistview.h"

#include "common/pathcodec.h"
#include "folderharness.h"
#include "support/rawnames.h"
#include "widgets/dirlistbox.h"
#include "widgets/filelistbox.h"
#include "rows/reportlistmodel.h"
#include "support/fakedialogs.h"
#include "support/fakeplayer.h"
#include "support/services.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace melvora::test {
namespace {

TEST(RenameForm1, NumbersTheFolderAndReportsAClash) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char16_t* name : {u"Alpha.avi", u"Bravo.avi", u"Charlie.avi", u"20001 - Bravo.avi"})
    FolderHarness::makeFile(dir.path(), QString::fromUtf16(name));

  FakePlayerHost host;
  FakeDialogs dialogs;
  test::RealServices formServices;
  Form1 form(formServices.with(dialogs, host));
  ASSERT_TRUE(form.Dir1->setPath(dir.path()));
  ASSERT_EQ(form.File1->path(), dir.path());
  ASSERT_TRUE(form.File1->setListIndex(1));
  ASSERT_EQ(form.Text3->text(), u"Alpha.avi");
  form.Check2->setChecked(true);
  form.Check3->setChecked(true);
  ASSERT_EQ(form.Text6->text(), u"20000");

  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(form.Text6->text(), u"20001");
  EXPECT_EQ(form.Text3->text(), u"Bravo.avi");  // one entry further down

  // Bravo's numbered name is taken: both files stay, the user is told, the
  // number is used up and the next file is selected all the same.
  form.Command2->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text,
            u"\"Bravo.avi\" was not renamed: a file named \"20001 - Bravo.avi\" exists already.");
  EXPECT_EQ(dialogs.messages[0].icon, IDialogs::Icon::Warning);
  EXPECT_EQ(form.Text4->text(), u"Charlie");
  EXPECT_EQ(form.Text6->text(), u"20002");
  EXPECT_EQ(form.Text3->text(), u"Charlie.avi");

  form.Command2->click();
  EXPECT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(form.Text6->text(), u"20003");
  // The last file: nothing further to select, the fields keep its old name.
  EXPECT_EQ(form.Text3->text(), u"Charlie.avi");

  EXPECT_EQ(FolderHarness::snapshot(dir.path()),
            QStringList({QStringLiteral("20000 - Alpha.avi:Alpha.avi"),
                         QStringLiteral("20001 - Bravo.avi:20001 - Bravo.avi"),
                         QStringLiteral("20002 - Charlie.avi:Charlie.avi"), QStringLiteral("Bravo.avi:Bravo.avi")}));
  // Nothing was playing, so the player was left alone.
  EXPECT_TRUE(host.fake.calls.isEmpty());
}

// A folder of CD+G pairs numbered one press per song: each press names both
// halves, the next press goes to the next song, and a press past the last
// one says so instead of starting again at the top.
TEST(RenameForm1, NumbersPairsAsOneSongAndSaysWhenTheFolderIsDone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char16_t* name : {u"Alpha.cdg", u"Alpha.mp3", u"Bravo.cdg", u"bravo.MP3", u"Charlie.mp4"})
    FolderHarness::makeFile(dir.path(), QString::fromUtf16(name));
  FakePlayerHost host;
  FakeDialogs dialogs;
  test::RealServices formServices;
  Form1 form(formServices.with(dialogs, host));
  ASSERT_TRUE(form.Dir1->setPath(dir.path()));
  ASSERT_TRUE(form.File1->setListIndex(0));
  form.Check2->setChecked(true);
  form.Check3->setChecked(true);
  for (const char16_t* next : {u"Bravo.cdg", u"Charlie.mp4", u"Charlie.mp4"}) {
    form.Command2->click();
    EXPECT_EQ(form.Text3->text(), QString::fromUtf16(next));
  }
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(form.Text6->text(), u"20003");
  const QStringList numbered = {QStringLiteral("20000 - Alpha.cdg:Alpha.cdg"), QStringLiteral("20000 - Alpha.mp3:Alpha.mp3"),
                                QStringLiteral("20001 - Bravo.MP3:bravo.MP3"), QStringLiteral("20001 - Bravo.cdg:Bravo.cdg"),
                                QStringLiteral("20002 - Charlie.mp4:Charlie.mp4")};
  EXPECT_EQ(FolderHarness::snapshot(dir.path()), numbered);

  for (int extra = 1; extra <= 2; ++extra) {
    form.Command2->click();
    ASSERT_EQ(dialogs.messages.size(), std::size_t(extra));
    EXPECT_EQ(dialogs.messages.back().text, u"The end of the folder was reached: there is no file left to rename.");
    EXPECT_EQ(dialogs.messages.back().icon, IDialogs::Icon::Information);
  }
  EXPECT_EQ(form.Text6->text(), u"20003");
  EXPECT_EQ(FolderHarness::snapshot(dir.path()), numbered);
  // Choosing a file again starts a new round of presses.
  ASSERT_TRUE(form.File1->setListIndex(0));
  form.Check2->setChecked(false);
  form.Text4->setText(QStringLiteral("First"));
  form.Command2->click();
  EXPECT_EQ(dialogs.messages.size(), 2u);
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("First.cdg"))));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("First.mp3"))));
}

class Form1Press : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("A")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("B")));
    folderA = dir.filePath(QStringLiteral("A"));
    folderB = dir.filePath(QStringLiteral("B"));
    for (const char16_t* name : {u"Alpha.avi", u"Bravo.avi"}) FolderHarness::makeFile(folderA, QString::fromUtf16(name));
    for (const char16_t* name : {u"Kilo.avi", u"Lima.avi"}) FolderHarness::makeFile(folderB, QString::fromUtf16(name));
    form.Check2->setChecked(true);
    form.Check3->setChecked(true);
  }
  void TearDown() override { removeRawNames(dir.path()); }
  int rowOf(const QString& name) const {
    for (int i = 0; i < form.File1->listCount(); ++i)
      if (form.File1->entry(i) == name) return i;
    return -1;
  }

  QTemporaryDir dir;
  QString folderA, folderB;
  FakePlayerHost host;
  FakeDialogs dialogs;
  test::RealServices formServices;
  Form1 form{formServices.with(dialogs, host)};
};

// "Filename" and "Dir Path" still name a file of folder A while the list
// shows folder B: the press renames nothing, says nothing, and starts over
// at B's first entry with the number used up, as a first press does.
TEST_F(Form1Press, AfterAnotherFolderIsOpenedNothingIsRenamed) {
  ASSERT_TRUE(form.Dir1->setPath(folderA));
  ASSERT_TRUE(form.File1->setListIndex(0));
  ASSERT_EQ(form.Text3->text(), u"Alpha.avi");
  ASSERT_TRUE(form.Dir1->setPath(folderB));
  ASSERT_EQ(form.File1->listIndex(), -1);
  ASSERT_EQ(form.Text3->text(), u"Alpha.avi");  // the fields keep the last file

  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(FolderHarness::snapshot(folderA),
            QStringList({QStringLiteral("Alpha.avi:Alpha.avi"), QStringLiteral("Bravo.avi:Bravo.avi")}));
  EXPECT_EQ(FolderHarness::snapshot(folderB),
            QStringList({QStringLiteral("Kilo.avi:Kilo.avi"), QStringLiteral("Lima.avi:Lima.avi")}));
  EXPECT_EQ(form.Text6->text(), u"20001");
  EXPECT_EQ(form.File1->listIndex(), 0);
  EXPECT_EQ(form.Text3->text(), u"Kilo.avi");
  EXPECT_EQ(form.Text5->text(), folderB + u'/');
  EXPECT_EQ(form.NextFileIndex, 1);

  // From there the walk numbers folder B.
  form.Command2->click();
  EXPECT_TRUE(QFile::exists(folderB + QStringLiteral("/20001 - Kilo.avi")));
  EXPECT_EQ(form.Text3->text(), u"Lima.avi");
}

// Ctrl+click takes the selection away from the file list: the press then
// renames nothing and starts over at the first entry.
TEST_F(Form1Press, AfterCtrlClickClearsTheSelectionNothingIsRenamed) {
  ASSERT_TRUE(form.Dir1->setPath(folderA));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QPoint second = form.File1->entryRect(1).center();
  QTest::mouseClick(form.File1->viewport(), Qt::LeftButton, {}, second);
  ASSERT_EQ(form.Text3->text(), u"Bravo.avi");
  ASSERT_EQ(form.NextFileIndex, 2);
  QTest::mouseClick(form.File1->viewport(), Qt::LeftButton, Qt::ControlModifier, second);
  ASSERT_EQ(form.File1->listIndex(), -1);

  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(FolderHarness::snapshot(folderA),
            QStringList({QStringLiteral("Alpha.avi:Alpha.avi"), QStringLiteral("Bravo.avi:Bravo.avi")}));
  EXPECT_EQ(form.Text6->text(), u"20001");
  EXPECT_EQ(form.File1->listIndex(), 0);
  EXPECT_EQ(form.Text3->text(), u"Alpha.avi");
}

// The two names a rename used to damage: a name ending in spaces keeps its
// extension, and an empty "Replace Name" is refused with a message.
TEST_F(Form1Press, NamesEndingInSpacesAndEmptyTitles) {
  const QString folder = dir.filePath(QStringLiteral("C"));
  ASSERT_TRUE(QDir().mkpath(folder));
  FolderHarness::makeFile(folder, QStringLiteral("20003 - Paper Harbour.mpg"));
  FolderHarness::makeFile(folder, QStringLiteral("Trailing Space.avi  "));
  form.Check2->setChecked(false);
  form.Check3->setChecked(false);
  ASSERT_TRUE(form.Dir1->setPath(folder));

  ASSERT_TRUE(form.File1->setListIndex(rowOf(QStringLiteral("Trailing Space.avi  "))));
  EXPECT_EQ(form.Text4->text(), u"Trailing Space");
  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty());

  ASSERT_TRUE(form.File1->setListIndex(rowOf(QStringLiteral("20003 - Paper Harbour.mpg"))));
  form.Text4->clear();
  form.Command2->click();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text,
            u"\"20003 - Paper Harbour.mpg\" was not renamed: the new name would have no title "
            u"(\"Replace Name\" is empty).");
  EXPECT_EQ(dialogs.messages[0].icon, IDialogs::Icon::Warning);

  EXPECT_EQ(FolderHarness::snapshot(folder),
            QStringList({QStringLiteral("20003 - Paper Harbour.mpg:20003 - Paper Harbour.mpg"),
                         QStringLiteral("Trailing Space.avi:Trailing Space.avi  ")}));
}

// --- Names that are not UTF-8 ---

// A Latin-1 name (as copied from Windows) shows readably in the list and
// the fields, and every rename reaches the real file byte for byte.
TEST_F(Form1Press, Latin1NamesShowReadablyAndRenameByteExact) {
  const QString folder = dir.filePath(QStringLiteral("D"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QByteArray cafe = "caf\xe9 song.avi";
  ASSERT_TRUE(makeRawFile(folder, cafe, cafe));
  ASSERT_TRUE(makeRawFile(folder, "na\xefve.mpg", "naive"));
  ASSERT_TRUE(form.Dir1->setPath(folder));
  ASSERT_EQ(form.File1->listCount(), 2);
  const QModelIndex first = form.File1->model()->index(0, 0);
  EXPECT_EQ(first.data(Qt::DisplayRole).toString(), QString::fromUtf8("caf\u00e9 song.avi"));
  EXPECT_EQ(pathToBytes(form.File1->entry(0)), cafe);

  ASSERT_TRUE(form.File1->setListIndex(0));
  EXPECT_EQ(form.Text3->text(), QString::fromUtf8("caf\u00e9 song.avi"));
  EXPECT_EQ(form.Text1->text(), folder + QString::fromUtf8("/caf\u00e9 song.avi"));
  EXPECT_EQ(form.Text4->text(), QString::fromUtf8("caf\u00e9 song"));
  EXPECT_EQ(form.Text5->text(), folder + u'/');

  // Add This Number keeps the old bytes inside the new name.
  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
  EXPECT_EQ(rawNames(folder), (QList<QByteArray>{"20000 - caf\xe9 song.avi", "na\xefve.mpg"}));
  EXPECT_EQ(form.Text3->text(), QString::fromUtf8("na\u00efve.mpg"));

  // Remain Existing Name keeps the first five (bytes and all); a typed title
  // is what the user typed.
  form.Check1->setChecked(true);
  form.Text4->setText(QString::fromUtf8("Cr\u00e8me"));
  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
  EXPECT_EQ(rawNames(folder), (QList<QByteArray>{"20000 - caf\xe9 song.avi", "na\xefve - Cr\xc3\xa8me.mpg"}));

  // The name as filled is no change, whatever its bytes.
  form.Check1->setChecked(false);
  form.Check2->setChecked(false);
  ASSERT_TRUE(form.File1->setListIndex(0));
  EXPECT_EQ(form.Text4->text(), QString::fromUtf8("20000 - caf\u00e9 song"));
  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0].text.toStdString();
  EXPECT_EQ(rawNames(folder), (QList<QByteArray>{"20000 - caf\xe9 song.avi", "na\xefve - Cr\xc3\xa8me.mpg"}));
}

// "&Add Song" queues the exact path; the song list shows it readably, and a
// double-click hands the exact path to the player.
TEST_F(Form1Press, Latin1NamesQueueAndPlayByTheirExactPath) {
  const QString folder = dir.filePath(QStringLiteral("E"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(makeRawFile(folder, "caf\xe9 song.avi", "song"));
  ASSERT_TRUE(form.Dir1->setPath(folder));
  ASSERT_TRUE(form.File1->setListIndex(0));
  const QByteArray exact = pathToBytes(folder) + "/caf\xe9 song.avi";

  form.File1_DblClick();
  EXPECT_EQ(pathToBytes(host.fake.url), exact);

  dialogs.inputAnswers.push_back(QStringLiteral("12"));
  form.Command8->click();
  ASSERT_EQ(form.songs().count(), 1);
  EXPECT_EQ(form.songs().at(0).path, exact);
  EXPECT_EQ(form.ListView1->model()->index(0, 2).data().toString(), QString::fromUtf8("caf\u00e9 song.avi"));

  form.ListView1_ItemClick(1);
  EXPECT_EQ(form.Text9->text(), folder + QString::fromUtf8("/caf\u00e9 song.avi"));
  host.fake.url.clear();
  form.ListView1_DblClick();
  EXPECT_EQ(pathToBytes(host.fake.url), exact);
}

}  // namespace
}  // namespace melvora::test
