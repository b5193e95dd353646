// The Break Music window on a real director and real folders, with a fake
// output: what the host sets takes effect at once, is kept for the next
// run, and the line under the folder tells what the folder holds.
#include "breakmusic/breakmusicwindow.h"
#include "breakmusic/breakmusictracks.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace melvora {
namespace {

using test::waitFor;

class CountingOutput final : public IBreakMusicOutput {
 public:
  void setTracks(const QList<QByteArray>& list) override { tracks = list; }
  void fadeIn(double seconds) override {
    ++fadesIn;
    lastFade = seconds;
  }
  void fadeOut(double seconds) override {
    ++fadesOut;
    lastFade = seconds;
  }
  void setVolume(int value) override { volume = value; }
  void startFrom(int, double) override {}
  int trackIndex() const override { return -1; }
  double position() const override { return 0; }
  QList<QByteArray> tracks;
  int fadesIn = 0, fadesOut = 0, volume = -1;
  double lastFade = 0;
};

TEST(BreakMusicWindow, ChoicesTakeEffectAtOnceAndAreKept) {
  QTemporaryDir dir;
  const QString music = dir.filePath(QStringLiteral("music"));
  QDir().mkpath(music + QStringLiteral("/sub"));
  for (const char* name : {"a.mp3", "sub/b.ogg"}) {
    QFile file(music + u'/' + QString::fromLatin1(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString empty = dir.filePath(QStringLiteral("empty"));
  QDir().mkpath(empty);
  const QString settingsFile = dir.filePath(QStringLiteral("breakmusic.conf"));

  CountingOutput output;
  BreakMusicDirector director(output, &findBreakTracks);
  test::FakeDialogs dialogs;
  BreakMusicWindow window({director, dialogs, settingsFile, QString()});
  window.showWindow();
  EXPECT_EQ(window.statusLabel->text(), QStringLiteral("Choose a folder to play music between songs."));
  EXPECT_TRUE(window.onCheck->isChecked());
  EXPECT_EQ(window.fadeInBox->value(), 2.0);
  EXPECT_EQ(window.fadeOutBox->value(), 1.0);
  EXPECT_EQ(window.fadeInBox->minimum(), 0.25);
  EXPECT_EQ(window.fadeInBox->maximum(), 5.0);
  EXPECT_FALSE(window.noFolderButton->isEnabled());

  // Cancel changes nothing.
  window.chooseFolderButton->click();
  EXPECT_TRUE(director.settings().folder.isEmpty());

  dialogs.folderAnswers = {music};
  window.chooseFolderButton->click();
  ASSERT_TRUE(waitFor([&] { return !director.isReading(); }));
  EXPECT_EQ(window.statusLabel->text(), QStringLiteral("2 tracks"));
  EXPECT_EQ(output.tracks.size(), 2);
  // The output found that none of them plays: the host is told, until one
  // plays or the folder is read again.
  director.setNoneCouldPlay(true);
  EXPECT_EQ(window.statusLabel->text(), QStringLiteral("None of the 2 tracks in this folder would play: nothing will play."));
  director.setNoneCouldPlay(false);
  EXPECT_EQ(window.statusLabel->text(), QStringLiteral("2 tracks"));

  EXPECT_EQ(output.fadesIn, 1) << "no song plays: the music comes";

  window.fadeOutBox->setValue(3.5);
  window.volumeSlider->setValue(70);
  EXPECT_EQ(output.volume, 70);
  window.onCheck->click();
  EXPECT_EQ(output.fadesOut, 1);
  EXPECT_EQ(output.lastFade, 3.5);

  const BreakMusicSettings kept = BreakMusicSettings::load(settingsFile);
  EXPECT_EQ(kept.folder, music);
  EXPECT_EQ(kept.fadeOutSeconds, 3.5);
  EXPECT_EQ(kept.volume, 70);
  EXPECT_FALSE(kept.on);

  // A folder without music says so: nothing will play.
  dialogs.folderAnswers = {empty};
  window.chooseFolderButton->click();
  ASSERT_TRUE(waitFor([&] { return !director.isReading(); }));
  EXPECT_EQ(window.statusLabel->text(), QStringLiteral("No music found in this folder: nothing will play."));

  // A folder read anew starts with a clean slate.
  director.setNoneCouldPlay(true);
  dialogs.folderAnswers = {music};
  window.chooseFolderButton->click();
  ASSERT_TRUE(waitFor([&] { return !director.isReading(); }));
  EXPECT_FALSE(director.noneCouldPlay());
  EXPECT_EQ(window.statusLabel->text(), QStringLiteral("2 tracks"));
  // Choosing the same folder again reads it again: music added since comes.
  {
    QFile added(music + QStringLiteral("/c.flac"));
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
  }
  dialogs.folderAnswers = {music};
  window.chooseFolderButton->click();
  ASSERT_TRUE(waitFor([&] { return !director.isReading(); }));
  EXPECT_EQ(window.statusLabel->text(), QStringLiteral("3 tracks"));
  EXPECT_EQ(output.tracks.size(), 3);

  // One that is gone (a drive unplugged since it was chosen) says that.
  QDir(empty).removeRecursively();
  dialogs.folderAnswers = {empty};
  window.chooseFolderButton->click();
  ASSERT_TRUE(waitFor([&] { return !director.isReading(); }));
  EXPECT_EQ(window.statusLabel->text(), QStringLiteral("This folder cannot be found (renamed, removed or its drive "
                                                       "unplugged): the music plays again as soon as it is back."));

  window.noFolderButton->click();
  EXPECT_TRUE(BreakMusicSettings::load(settingsFile).folder.isEmpty());
  EXPECT_TRUE(window.folderText->text().isEmpty());
}

// Escape pressed on whichever control has the focus closes the window, as
// the host's other windows do.
TEST(BreakMusicWindow, EscapeClosesIt) {
  QTemporaryDir dir;
  CountingOutput output;
  BreakMusicDirector director(output, &findBreakTracks);
  test::FakeDialogs dialogs;
  BreakMusicWindow window({director, dialogs, QString(), QString()});
  QWidget* const controls[] = {window.fadeInBox, window.volumeSlider, window.onCheck, window.chooseFolderButton};
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->metaObject()->className());
    window.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    control->setFocus();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }));
  }
}

}  // namespace
}  // namespace melvora
