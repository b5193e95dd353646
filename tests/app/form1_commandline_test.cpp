// A file or folder named on the command line, opened by the main window over
// the real player on a clip made with ffmpeg: a file is selected in the file
// browser and plays as a double-click plays it; a folder opens and nothing
// plays; what cannot be opened says so once and leaves the browser alone.
#include "app/commandline.h"
#include "app/form1.h"
#include "widgets/dirlistbox.h"
#include "widgets/filelistbox.h"
#include "common/pathcodec.h"
#include "player/calmscreen.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"

#include "tests/support/quietplayer.h"
#include "tests/support/engines.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/services.h"
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace melvora {
namespace {

class Form1CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    songs = dir.path() + QStringLiteral("/Songs");
    ASSERT_TRUE(QDir().mkpath(songs + QStringLiteral("/Duets")));
    test::ClipRecipe spec;
    spec.seconds = 4.0;
    clip = test::makeClip(songs, QStringLiteral("Blue Lantern"), spec);
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_FALSE(test::makeClip(songs, QStringLiteral("Amber Road"), spec).isEmpty());
    form.quitApplication = [] {};
    form.Timer1->setInterval(100);  // the same handler, ticking faster for the test
  }

  bool playing(int ms) {
    return QTest::qWaitFor(
        [&] { return QRegularExpression(QStringLiteral("^[1-9]\\d*Sec - [34]Sec$")).match(form.Label5->text()).hasMatch(); },
        ms);
  }

  QTemporaryDir dir;
  QString songs;
  QString clip;
  PlayerHost host{test::quietPlayer()};
  test::FakeDialogs dialogs;
  test::RealServices formServices{dir.path()};
  Form1 form{formServices.with(dialogs, host)};
};

TEST_F(Form1CommandLineTest, AFileIsSelectedInTheBrowserAndPlays) {
  ASSERT_EQ(form.Dir1->path(), dir.path());
  // As a shell hands it over: relative to the folder the program started in.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(songs + QStringLiteral("/Duets")));
  const app::OpenTarget target = app::openTarget(QStringLiteral("../Blue Lantern.avi"));
  ASSERT_TRUE(QDir::setCurrent(previous));

  form.openFromCommandLine(target);
  EXPECT_EQ(form.Dir1->path(), songs);
  EXPECT_EQ(form.File1->path(), songs);
  EXPECT_EQ(form.File1->fileName(), QStringLiteral("Blue Lantern.avi"));
  // The fields fill in as a click fills them; "&Rename" would take this file.
  EXPECT_EQ(form.Text1->text(), clip);
  EXPECT_EQ(form.Text3->text(), QStringLiteral("Blue Lantern.avi"));
  EXPECT_EQ(form.NextFileIndex, form.File1->listIndex() + 1);
  EXPECT_TRUE(playing(15000)) << form.Label5->text().toStdString();
  EXPECT_TRUE(dialogs.messages.empty());
  // As after a double-click, the player plays without showing itself.
  ASSERT_NE(host.window(), nullptr);
  EXPECT_FALSE(host.window()->isVisible());
  form.Command7->click();
}

TEST_F(Form1CommandLineTest, AFolderOpensInTheBrowserAndNothingPlays) {
  form.openFromCommandLine(app::openTarget(songs));
  EXPECT_EQ(form.Dir1->path(), songs);
  EXPECT_EQ(form.File1->path(), songs);
  EXPECT_EQ(form.File1->listCount(), 2);
  EXPECT_EQ(form.File1->listIndex(), -1);
  EXPECT_TRUE(form.Text1->text().isEmpty());
  EXPECT_FALSE(playing(1500));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Form1CommandLineTest, WhatCannotBeOpenedIsToldOnceAndTheBrowserStays) {
  const QString missing = songs + QStringLiteral("/Missing Song.avi");
  form.openFromCommandLine(app::openTarget(missing));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].text.contains(missing)) << dialogs.messages[0].text.toStdString();
  EXPECT_EQ(dialogs.messages[0].icon, IDialogs::Icon::Warning);
  EXPECT_EQ(form.Dir1->path(), dir.path());
  EXPECT_EQ(form.File1->listIndex(), -1);

  // Gone between reading the command line and opening the browser.
  const app::OpenTarget target = app::openTarget(clip);
  ASSERT_TRUE(QFile::remove(clip));
  form.openFromCommandLine(target);
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_TRUE(dialogs.messages[1].text.contains(clip)) << dialogs.messages[1].text.toStdString();
  EXPECT_EQ(form.File1->listIndex(), -1);
  EXPECT_FALSE(playing(1000));

  // Nothing named, nothing done.
  form.openFromCommandLine(app::openTarget(QString()));
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(Form1CommandLineTest, ALaterStartSelectsTheFileAndPlaysItOnlyWhileNoSongPlays) {
  const QString amber = songs + QStringLiteral("/Amber Road.avi");
  form.show();
  form.openFromCommandLine(app::openTarget(clip));
  ASSERT_TRUE(playing(15000)) << form.Label5->text().toStdString();

  // A song plays: the file is selected, the song plays on.
  form.showMinimized();
  form.openFromLaterStart(app::openTarget(amber));
  EXPECT_FALSE(form.isMinimized());
  EXPECT_EQ(form.File1->fileName(), QStringLiteral("Amber Road.avi"));
  EXPECT_EQ(form.Text1->text(), amber);
  test::settle(500);
  EXPECT_EQ(host.nowPlaying().url, clip);
  EXPECT_FALSE(host.nowPlaying().paused);

  // Paused (as after "&Stop"): the file named plays.
  host.player().pause();
  form.openFromLaterStart(app::openTarget(amber));
  EXPECT_TRUE(test::waitFor([&] { return host.nowPlaying().url == amber && !host.nowPlaying().paused; }, 15000));
  EXPECT_TRUE(dialogs.messages.empty());
  form.Command7->click();
}

// A later start with a sound-only file after a video of the song list: the
// main window names the file now playing, not the song before, and the
// player shows the backdrop, not the video's last frame.
TEST_F(Form1CommandLineTest, ALaterStartWithASoundOnlyFileNamesItAndShowsTheBackdrop) {
  const QString tone = test::makeTone(songs, QStringLiteral("Quiet Tune"), 440, 4.0);
  ASSERT_FALSE(tone.isEmpty());
  form.show();
  ASSERT_EQ(formServices.songs.add({QStringLiteral("7"), QStringLiteral("Blue Lantern.avi"), pathToBytes(clip)}),
            queue::AddResult::Added);
  form.playRow(1);
  ASSERT_TRUE(playing(15000)) << form.Label5->text().toStdString();
  EXPECT_EQ(form.Text7->text(), QStringLiteral("7"));
  MediaPlayerControl& control = *host.window()->WindowsMediaPlayer1;
  EXPECT_FALSE(control.isCalmScreenShown()) << "a video shows its picture";

  host.player().pause();
  form.openFromLaterStart(app::openTarget(tone));
  ASSERT_TRUE(test::waitFor([&] { return host.nowPlaying().url == tone && !host.nowPlaying().paused; }, 15000));
  EXPECT_EQ(form.Text7->text(), QStringLiteral("00")) << "no table's song";
  EXPECT_EQ(form.Text8->text(), QStringLiteral("Quiet Tune.mp3"));
  EXPECT_EQ(form.Text9->text(), tone);
  EXPECT_TRUE(test::waitFor([&] { return control.isCalmScreenShown(); }, 10000))
      << "the backdrop, not the last frame of the video before";
  const QImage backdrop = control.calmScreen().grab().toImage();
  ASSERT_FALSE(backdrop.isNull());
  EXPECT_EQ(backdrop.pixelColor(2, 2), QColor(12, 14, 22));

  // A video again: its picture is back.
  form.playRow(1);
  EXPECT_TRUE(test::waitFor([&] { return !control.isCalmScreenShown(); }, 10000));
  EXPECT_EQ(form.Text7->text(), QStringLiteral("7"));
  form.Command7->click();
}

}  // namespace
}  // namespace melvora
