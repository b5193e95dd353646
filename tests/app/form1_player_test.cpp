// The main window driving the real player window over libmpv, on clips made
// with ffmpeg: the time display follows real playback, an unplayable file
// plays nothing and shows nothing, renaming the song that plays works, and
// nothing of this shows the player window.
#include "app/form1.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "player/displayk.h"
#include "player/playerhost.h"

#include "tests/support/fakedialogs.h"
#include "tests/support/testmedia.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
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

MpvPlayer::Options quietOptions() {
  MpvPlayer::Options options;
  options.audioOutput = QStringLiteral("null");
  return options;
}

class Form1PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    test::ClipSpec spec;
    spec.seconds = 4.0;
    clip = test::makeClip(dir.path(), QStringLiteral("Blue Lantern"), spec);
    ASSERT_FALSE(clip.isEmpty());
    QFile junk(dir.filePath(QStringLiteral("Broken.avi")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is no video at all");
    junk.close();
    form.quitApplication = [] {};
    form.Timer1->setInterval(100);  // the same handler, ticking faster for the test
    ASSERT_TRUE(form.Dir1->setPath(dir.path()));
  }

  bool waitForCaption(const QRegularExpression& pattern, int ms = 15000) {
    return QTest::qWaitFor([&] { return pattern.match(form.Label5->text()).hasMatch(); }, ms);
  }
  int rowOf(const QString& name) {
    for (int i = 0; i < form.File1->listCount(); ++i)
      if (form.File1->entry(i) == name) return i;
    return -1;
  }

  QTemporaryDir dir;
  QString clip;
  PlayerHost host{quietOptions()};
  test::FakeDialogs dialogs;
  Form1 form{host, dialogs};
};

TEST_F(Form1PlayerTest, DoubleClickPlaysHiddenAndTheDisplayCounts) {
  ASSERT_TRUE(form.File1->setListIndex(rowOf(QStringLiteral("Blue Lantern.avi"))));
  form.File1_DblClick();
  ASSERT_TRUE(waitForCaption(QRegularExpression(QStringLiteral("^[1-9]\\d*Sec - [34]Sec$"))))
      << form.Label5->text().toStdString();
  ASSERT_NE(host.window(), nullptr);
  EXPECT_FALSE(host.window()->isVisible());

  // Pause holds the position; the display keeps running on it.
  form.Command4->click();
  QTest::qWait(300);
  const long long held = form.PositionSeconds;
  QTest::qWait(1200);
  EXPECT_EQ(form.PositionSeconds, held);
  form.Command7->click();
  EXPECT_TRUE(waitForCaption(QRegularExpression(QStringLiteral("^0Sec - [34]Sec$"))));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(host.window()->isVisible());
}

TEST_F(Form1PlayerTest, AnUnplayableFilePlaysNothingAndSaysNothing) {
  ASSERT_TRUE(form.File1->setListIndex(rowOf(QStringLiteral("Broken.avi"))));
  form.File1_DblClick();
  QTest::qWait(1500);
  EXPECT_EQ(form.Label5->text(), QStringLiteral("0"));
  EXPECT_EQ(form.PositionSeconds, 0);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Form1PlayerTest, RenamingTheSongThatPlays) {
  ASSERT_TRUE(form.File1->setListIndex(rowOf(QStringLiteral("Blue Lantern.avi"))));
  form.File1_DblClick();
  ASSERT_TRUE(waitForCaption(QRegularExpression(QStringLiteral("Sec$"))));
  form.Text4->setText(QStringLiteral("Blue Lantern Duet"));
  form.Command2->click();
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Blue Lantern Duet.avi"))));
  EXPECT_FALSE(QFile::exists(clip));
  EXPECT_TRUE(dialogs.messages.empty());
  // The media was released: the display no longer has a length to show.
  EXPECT_FALSE(host.player().duration().has_value());
}

TEST_F(Form1PlayerTest, AutoPopupShowsThePlayerAndTheArrowKeysKeepMoving) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.Check4->setChecked(true);
  form.File1->setFocus();
  form.File1->setListIndex(0);
  ASSERT_NE(host.window(), nullptr);
  EXPECT_TRUE(host.window()->isVisible());
  const QString first = form.Text3->text();
  // The keyboard comes back to the main window once the player is mapped.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &form; }, 5000));
  ASSERT_EQ(QApplication::focusWidget(), form.File1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(form.File1->listIndex(), 1);
  EXPECT_NE(form.Text3->text(), first);
  EXPECT_TRUE(host.window()->isVisible());
  EXPECT_FALSE(host.player().duration().has_value());  // shown, not playing
}

TEST_F(Form1PlayerTest, ExitEndsTheProgramWhilePlaying) {
  form.quitApplication = [] { QCoreApplication::quit(); };
  ASSERT_TRUE(form.File1->setListIndex(rowOf(QStringLiteral("Blue Lantern.avi"))));
  form.show();
  form.File1_DblClick();
  QTimer::singleShot(1000, &form, [&] { form.Command1->click(); });
  bool watchdogFired = false;
  QTimer::singleShot(20000, qApp, [&] {
    watchdogFired = true;
    QCoreApplication::quit();
  });
  QApplication::exec();
  EXPECT_FALSE(watchdogFired) << "the program did not end";
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(host.window() != nullptr && host.window()->isVisible());
  EXPECT_FALSE(host.player().duration().has_value());
}

}  // namespace
}  // namespace melvora
