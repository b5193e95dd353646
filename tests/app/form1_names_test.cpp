// The main window over the real player and real folders: names that are not
// UTF-8 play from the file list and from the song list, a rename leaves a
// song from another file playing, and the file list follows its folder.
#include "app/form1.h"
#include "common/pathcodec.h"
#include "widgets/dirlistbox.h"
#include "widgets/filelistbox.h"
#include "rows/reportlistmodel.h"
#include "media/mpvplayer.h"
#include "player/playerhost.h"

#include "tests/support/quietplayer.h"
#include "tests/support/services.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/rawnames.h"
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>

namespace melvora {
namespace {

class Form1NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    folder = dir.path();
    form.quitApplication = [] {};
    form.Timer1->setInterval(100);  // the same handler, ticking faster for the test
  }
  void TearDown() override {
    host.player().close();
    test::removeRawNames(folder);
  }
  // A clip of `seconds` under the exact name `bytes` in the folder.
  void makeClip(const QByteArray& bytes, double seconds) {
    test::ClipRecipe spec;
    spec.seconds = seconds;
    const QString made = test::makeClip(folder, QStringLiteral("clip"), spec);
    ASSERT_FALSE(made.isEmpty());
    ASSERT_EQ(std::rename(QFile::encodeName(made).constData(), (pathToBytes(folder) + '/' + bytes).constData()), 0);
  }
  int rowOf(const QByteArray& bytes) const {
    for (int i = 0; i < form.File1->listCount(); ++i)
      if (pathToBytes(form.File1->entry(i)) == bytes) return i;
    return -1;
  }
  MpvPlayer& player() { return host.mpvPlayer(); }
  bool playsPast(double seconds, int ms = 15000) {
    return test::waitFor([&] { return player().currentPosition() > seconds; }, ms);
  }

  QTemporaryDir dir;
  QString folder;
  PlayerHost host{test::quietPlayer()};
  test::FakeDialogs dialogs;
  test::RealServices formServices;
  Form1 form{formServices.with(dialogs, host)};
};

TEST_F(Form1NamesTest, ALatin1NamePlaysFromTheFileListAndTheSongList) {
  const QByteArray cafe = "caf\xe9 song.avi";
  makeClip(cafe, 4.0);
  ASSERT_TRUE(form.Dir1->setPath(folder));
  ASSERT_TRUE(form.File1->setListIndex(rowOf(cafe)));
  EXPECT_EQ(form.Text3->text(), QString::fromUtf8("caf\u00e9 song.avi"));

  form.File1_DblClick();
  ASSERT_TRUE(playsPast(0.5)) << "the file list's double-click did not reach the file";
  EXPECT_EQ(pathToBytes(player().currentURL()), pathToBytes(folder) + '/' + cafe);
  EXPECT_TRUE(player().duration().has_value());
  form.Command7->click();

  dialogs.inputAnswers.push_back(QStringLiteral("12"));
  form.Command8->click();
  ASSERT_EQ(form.songs().count(), 1);
  form.ListView1_ItemClick(1);
  host.player().close();
  form.ListView1_DblClick();
  ASSERT_TRUE(playsPast(0.5)) << "the song list's double-click did not reach the file";
  EXPECT_EQ(pathToBytes(player().currentURL()), pathToBytes(folder) + '/' + cafe);
  EXPECT_TRUE(dialogs.messages.empty());
}

// Numbering other files while a song plays: the song plays on.
TEST_F(Form1NamesTest, ARenameLeavesASongFromAnotherFilePlaying) {
  makeClip("Zulu Song.avi", 12.0);
  for (const char* name : {"Alpha.avi", "Bravo.avi"}) ASSERT_TRUE(test::makeRawFile(folder, name, name));
  ASSERT_TRUE(form.Dir1->setPath(folder));
  ASSERT_TRUE(form.File1->setListIndex(rowOf("Zulu Song.avi")));
  form.File1_DblClick();
  ASSERT_TRUE(playsPast(0.5));

  form.Check2->setChecked(true);
  form.Check3->setChecked(true);
  ASSERT_TRUE(form.File1->setListIndex(rowOf("Alpha.avi")));
  form.Command2->click();
  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(test::rawNames(folder),
            (QList<QByteArray>{"20000 - Alpha.avi", "20001 - Bravo.avi", "Zulu Song.avi"}));

  const double after = player().currentPosition();
  EXPECT_TRUE(playsPast(after + 1.0)) << "the song stopped at " << after;
  EXPECT_FALSE(player().isPaused());
  EXPECT_EQ(pathToBytes(player().currentURL()), pathToBytes(folder) + "/Zulu Song.avi");
}

// Files made, removed and renamed in the shown folder show up by
// themselves; the selected file stays selected and the rename button
// still steps from it.
TEST_F(Form1NamesTest, TheFileListFollowsItsFolder) {
  for (const char* name : {"Bravo.avi", "Delta.avi"}) ASSERT_TRUE(test::makeRawFile(folder, name, name));
  ASSERT_TRUE(form.Dir1->setPath(folder));
  ASSERT_TRUE(form.File1->setListIndex(1));
  ASSERT_EQ(form.Text3->text(), u"Delta.avi");
  form.Text4->setText(QStringLiteral("Delta Live"));  // typing in progress is kept

  const auto shows = [&](const QStringList& names) {
    return test::waitFor([&] {
      QStringList shown;
      for (int i = 0; i < form.File1->listCount(); ++i) shown << form.File1->entry(i);
      return shown == names;
    }, 5000);
  };
  // A file copied in above the selected one.
  ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/Bravo.avi"), folder + QStringLiteral("/Alpha.avi")));
  ASSERT_TRUE(shows({QStringLiteral("Alpha.avi"), QStringLiteral("Bravo.avi"), QStringLiteral("Delta.avi")}));
  EXPECT_EQ(form.File1->fileName(), u"Delta.avi");
  EXPECT_EQ(form.NextFileIndex, 3);
  EXPECT_EQ(form.Text4->text(), u"Delta Live");

  // A Latin-1 name made elsewhere, one removed, one renamed.
  ASSERT_TRUE(test::makeRawFile(folder, "Caf\xe9.avi", "x"));
  ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Alpha.avi")));
  ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/Bravo.avi"), folder + QStringLiteral("/Echo.avi")));
  ASSERT_TRUE(shows({pathFromBytes("Caf\xe9.avi"), QStringLiteral("Delta.avi"), QStringLiteral("Echo.avi")}));
  EXPECT_EQ(form.File1->fileName(), u"Delta.avi");
  EXPECT_EQ(form.NextFileIndex, 2);

  // The press renames the selected file and steps to the entry after it,
  // and the list's own catching up changes nothing of that.
  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(form.File1->fileName(), u"Echo.avi");
  test::settle(600);
  EXPECT_EQ(form.File1->fileName(), u"Echo.avi");
  EXPECT_EQ(form.Text3->text(), u"Echo.avi");
  EXPECT_EQ(test::rawNames(folder), (QList<QByteArray>{"Caf\xe9.avi", "Delta Live.avi", "Echo.avi"}));

  // The selected file taken away: nothing stays selected, and the next press
  // renames nothing and starts over at the top.
  ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Echo.avi")));
  ASSERT_TRUE(shows({pathFromBytes("Caf\xe9.avi"), QStringLiteral("Delta Live.avi")}));
  EXPECT_EQ(form.File1->listIndex(), -1);
  form.Command2->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(form.File1->listIndex(), 0);
  EXPECT_EQ(test::rawNames(folder), (QList<QByteArray>{"Caf\xe9.avi", "Delta Live.avi"}));
}

}  // namespace
}  // namespace melvora
