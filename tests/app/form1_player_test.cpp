// The main window driving the real player window over libmpv, on clips made
// with ffmpeg: the time display follows real playback, an unplayable file
// plays nothing and shows nothing, a file that never delivers data freezes
// nothing, renaming the song that plays works, and nothing of this shows the
// player window. Under a real window manager: the keyboard stays with the
// file list when the player pops up, "Show Player" brings back a minimised
// player, and the channel buttons show the channel heard.
#include "app/form1.h"
#include "common/pathcodec.h"
#include "widgets/dirlistbox.h"
#include "widgets/filelistbox.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"

#include "tests/support/quietplayer.h"
#include "tests/support/services.h"
#include "tests/support/engines.h"
#include "tests/support/fakedialogs.h"
#include "tests/support/testmedia.h"
#include "tests/support/windowmanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace melvora {
namespace {

class Form1PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    test::ClipRecipe spec;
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
  PlayerHost host{test::quietPlayer()};
  test::FakeDialogs dialogs;
  test::RealServices formServices;
  Form1 form{formServices.with(dialogs, host)};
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

// --- A file that never delivers data ---------------------------------------

class Form1StuckFileTest : public Form1PlayerTest {
 protected:
  void SetUp() override {
    Form1PlayerTest::SetUp();
    // A FIFO nobody writes to: reading it waits for ever, like a file on a
    // stuck network share.
    fifo = dir.filePath(QStringLiteral("Stuck Song.avi"));
    ASSERT_EQ(mkfifo(pathToBytes(fifo).constData(), 0600), 0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    clock.start();
  }

  // Milliseconds from posting an event to the main window until it is
  // handled, with `action` run right after the posting.
  qint64 latencyOf(const std::function<void()>& action) {
    qint64 handledAt = -1;
    const qint64 postedAt = clock.elapsed();
    QMetaObject::invokeMethod(&form, [&] { handledAt = clock.elapsed(); }, Qt::QueuedConnection);
    action();
    if (!QTest::qWaitFor([&] { return handledAt >= 0; }, 15000)) return 15000;
    return handledAt - postedAt;
  }

  // Queued while it still answered, played from the song list.
  void openStuckFile() {
    form.songs().add({QStringLiteral("9"), QStringLiteral("Stuck Song.avi"), pathToBytes(fifo)});
    form.ListView1_ItemClick(form.songs().count());
    form.ListView1_DblClick();
  }

  QString fifo;
  QElapsedTimer clock;
};

TEST_F(Form1StuckFileTest, TheWindowAnswersStopWorksAndTheTimeDisplayStands) {
  // With the picture on screen, so the video path meets the stuck file too.
  form.Command6->click();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window()));
  EXPECT_LT(latencyOf([&] { openStuckFile(); }), 100) << "opening the file";
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::processHolds(fifo); }, 5000));
  // The display ticks every 100 ms here: each tick reads the player.
  for (int i = 0; i < 5; ++i) EXPECT_LT(latencyOf([&] { QTest::qWait(150); }), 250) << "tick " << i;
  EXPECT_LT(latencyOf([&] { form.Timer1_Timer(); }), 100) << "a tick";
  const struct {
    const char* name;
    QPushButton* button;
  } presses[] = {{"Stop", form.Command7}, {"Play Song", form.Command5}, {"Pause", form.Command4},
                 {"Mono L", form.Command10}, {"Show Player", form.Command6}, {"L-R", form.Command11}};
  for (const auto& press : presses) EXPECT_LT(latencyOf([&] { press.button->click(); }), 100) << press.name;
  QTest::qWait(500);
  EXPECT_EQ(form.Label5->text(), QStringLiteral("0")) << "no length, no time";
  EXPECT_EQ(form.PositionSeconds, 0);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(Form1StuckFileTest, OpenedOverAPlayingSongTheTimeDisplayStops) {
  ASSERT_TRUE(form.File1->setListIndex(rowOf(QStringLiteral("Blue Lantern.avi"))));
  form.File1_DblClick();
  ASSERT_TRUE(waitForCaption(QRegularExpression(QStringLiteral("^[1-9]\\d*Sec - [34]Sec$"))));
  EXPECT_LT(latencyOf([&] { openStuckFile(); }), 100);
  QTest::qWait(300);
  const QString caption = form.Label5->text();
  QTest::qWait(1500);
  EXPECT_EQ(form.Label5->text(), caption) << "the display does not advance";
  EXPECT_EQ(form.PositionSeconds, 0);
}

TEST_F(Form1StuckFileTest, ExitEndsTheProgramAndLetsGoOfTheFile) {
  openStuckFile();
  ASSERT_TRUE(QTest::qWaitFor([&] { return test::processHolds(fifo); }, 5000));
  form.quitApplication = [] { QCoreApplication::quit(); };
  QTimer::singleShot(300, &form, [&] { form.Command1->click(); });
  bool watchdogFired = false;
  QTimer::singleShot(10000, qApp, [&] {
    watchdogFired = true;
    QCoreApplication::quit();
  });
  QApplication::exec();
  EXPECT_FALSE(watchdogFired) << "the program did not end";
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !test::processHolds(fifo); }, 5000));
}

// --- Channel buttons --------------------------------------------------------

TEST_F(Form1PlayerTest, TheChannelButtonsShowTheChannelHeard) {
  QPushButton* monoL = form.Command10;
  QPushButton* both = form.Command11;
  QPushButton* monoR = form.Command9;
  auto pressed = [&] {
    QStringList down;
    for (QPushButton* b : {monoL, both, monoR})
      if (b->isChecked()) down << b->text();
    return down.join(u',');
  };
  for (QPushButton* b : {monoL, both, monoR}) EXPECT_TRUE(b->isCheckable());
  EXPECT_EQ(monoL->text(), QStringLiteral("Mono L"));
  EXPECT_EQ(both->text(), QStringLiteral("L-R"));
  EXPECT_EQ(monoR->text(), QStringLiteral("Mono R"));
  EXPECT_EQ(pressed(), QStringLiteral("L-R")) << "at start";

  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const struct {
    QPushButton* button;
    int balance;
  } steps[] = {{monoL, -100}, {monoR, 100}, {monoR, 100}, {both, 0}, {monoL, -100}};
  for (const auto& step : steps) {
    QTest::mouseClick(step.button, Qt::LeftButton);
    EXPECT_EQ(pressed(), step.button->text());
    EXPECT_EQ(host.mpvPlayer().balance(), step.balance);
  }

  // The close box ends this player; the next one, set up by the display's
  // next tick, hears both channels again.
  form.Command6->click();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window()));
  host.window()->windowHandle()->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.window() != nullptr && host.window()->WindowsMediaPlayer1; }, 5000));
  EXPECT_EQ(host.mpvPlayer().balance(), 0);
  EXPECT_EQ(pressed(), QStringLiteral("L-R")) << "a new player";

  // A press that sets the new player up itself keeps its own choice.
  form.Timer1->stop();
  QTest::mouseClick(monoR, Qt::LeftButton);
  host.window()->close();
  ASSERT_EQ(host.window()->WindowsMediaPlayer1, nullptr);
  QTest::mouseClick(monoL, Qt::LeftButton);
  EXPECT_EQ(pressed(), QStringLiteral("Mono L"));
  EXPECT_EQ(host.mpvPlayer().balance(), -100);
}

// --- Under a window manager ----------------------------------------------------

class Form1WindowManagerTest : public Form1PlayerTest {
 protected:
  void SetUp() override {
    if (!wm.start()) GTEST_SKIP() << "no window manager (openbox) to run under";
    Form1PlayerTest::SetUp();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  void TearDown() override {
    form.quitApplication = [] {};
    form.hide();
    if (host.window() != nullptr) host.window()->hide();
    QTest::qWait(100);
  }

  test::WindowManager wm;
};

TEST_F(Form1WindowManagerTest, TheKeyboardStaysWithTheFileListEveryTimeThePlayerPopsUp) {
  form.Check4->setChecked(true);
  form.File1->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), form.File1);
  QStringList focusedWindows;
  // Recorded during this test only: the windows close after it.
  struct Disconnect {
    QMetaObject::Connection connection;
    ~Disconnect() { QObject::disconnect(connection); }
  } recording{QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &form, [&](QWindow* window) {
    focusedWindows << (window != nullptr ? window->title() : QStringLiteral("none"));
  })};
  // Keys go wherever the window manager has put the keyboard.
  auto pressDown = [] {
    QWindow* focused = QGuiApplication::focusWindow();
    if (focused != nullptr) QTest::keyClick(focused, Qt::Key_Down);
  };

  // A click on the first file: the player pops up for the first time.
  QTest::mouseClick(form.File1->viewport(), Qt::LeftButton, {}, form.File1->entryRect(0).center());
  ASSERT_NE(host.window(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(host.window()));
  EXPECT_EQ(form.File1->listIndex(), 0);
  for (int expected = 1; expected < form.File1->listCount(); ++expected) {
    QTest::qWait(expected == 1 ? 50 : 600);
    pressDown();
    EXPECT_EQ(form.File1->listIndex(), expected);
    EXPECT_EQ(form.Text3->text(), form.File1->entry(expected));
  }
  QTest::qWait(500);
  EXPECT_TRUE(focusedWindows.isEmpty()) << "the keyboard went to: " << focusedWindows.join(u',').toStdString();
  EXPECT_EQ(QGuiApplication::focusWindow(), form.windowHandle());
  EXPECT_EQ(QApplication::focusWidget(), form.File1);
  EXPECT_TRUE(host.window()->isVisible());
  EXPECT_FALSE(host.player().duration().has_value()) << "shown, not playing";
}

TEST_F(Form1WindowManagerTest, ShowPlayerBringsBackAMinimisedPlayer) {
  auto onScreen = [&] {
    DisplayK* player = host.window();
    return player != nullptr && player->isVisible() && !player->isMinimized() && player->windowHandle() &&
           player->windowHandle()->isExposed();
  };
  QTest::mouseClick(form.Command6, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(onScreen, 5000));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // What the title bar's minimise button asks of the window manager.
    host.window()->windowHandle()->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.window()->windowHandle()->isExposed(); }, 5000));
    form.activateWindow();
    QTest::qWait(200);
    QTest::mouseClick(form.Command6, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(onScreen, 5000))
        << "the player must come back; state " << int(host.window()->windowState()) << " visible "
        << host.window()->isVisible() << " exposed " << host.window()->windowHandle()->isExposed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == host.window()->windowHandle(); },
                                5000))
        << "and come to the front";
  }
}

}  // namespace
}  // namespace melvora
