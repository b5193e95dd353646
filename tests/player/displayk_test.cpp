// The player window under Xvfb with real libmpv drawing through GL: its
// design, hidden playback, the picture on screen, owners, the close box, and
// the control bar and context menu of its component.
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "media/mpvvideowidget.h"
#include "player/playerhost.h"
#include "tests/support/quietplayer.h"
#include "tests/support/screenshot.h"
#include "tests/support/engines.h"
#include "tests/support/wait.h"
#include "tests/support/testmedia.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace melvora {
namespace {

using test::processHolds;
using test::settle;
using test::sharedClip;
using test::waitFor;

// Defaults to a four-second clip. An empty path is reported as a failure and still returned.
QString clip(double seconds = 4.0) {
  test::ClipRecipe spec;
  spec.seconds = seconds;
  const QString path = sharedClip(spec);
  EXPECT_FALSE(path.isEmpty()) << "ffmpeg could not make the test clip";
  return path;
}

// True only once the widget has a native window and the window system reports it exposed; before
// it is shown, the handle can be null.
bool exposed(QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }

// Share of pixels in the image that are clearly coloured (not grey/black).
double colourfulShare(const QImage& image) {
  // A null image gives 0, so a failed grab reads as no picture.
  if (image.isNull()) return 0.0;
  qint64 coloured = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Grey and black pixels have near-equal channels, so their spread stays small; for example,
      // (30, 30, 30) has a spread of 0 and is not counted.
      const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
      if (spread > 60) ++coloured;
    }
  }
  return static_cast<double>(coloured) / (static_cast<double>(image.width()) * image.height());
}

TEST(DisplayK, HasTheDesignOfAFixedToolWindow) {
  DisplayK window(test::quietPlayer());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tamsel Karaoke Player"));
  const Qt::WindowFlags flags = window.windowFlags();
  // The hint bits are masked off, so only the window type is compared.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window.size(), QSize(545, 356));
  // Equal minimum and maximum sizes are what keep the window at 545×356.
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
  ASSERT_NE(window.WindowsMediaPlayer1, nullptr);
  // The component fills the full width and all but the bottom 3 rows of the 356-row window.
  EXPECT_EQ(window.WindowsMediaPlayer1->geometry(), QRect(0, 0, 545, 353));
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.isModal());
}

TEST(PlayerHost, PlaysHiddenThenShowsThePictureCentredWithoutOwner) {
  PlayerHost host(test::quietPlayer());
  IMediaPlayer& player = host.player();
  ASSERT_NE(host.window(), nullptr);
  EXPECT_FALSE(host.window()->isVisible()) << "an operation sets the window up hidden";

  player.setURL(clip());
  player.play();
  // The position moving past 0.3 s proves the player runs while the window has never been shown.
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.3; })) << "plays while hidden";
  EXPECT_FALSE(host.window()->isVisible());

  DisplayK* window = host.window();
  host.show(nullptr);
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  EXPECT_EQ(&host.player(), &player) << "showing keeps the same component";
  // A null transient parent means the window was shown without an owner.
  EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
  const QPoint centre = window->screen()->availableGeometry().center();
  // The Manhattan distance between the frame's centre and the screen's available centre must be
  // within 40 pixels, which leaves room for the window manager's frame.
  EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 40);

  // The song opened while hidden gets its picture once the window is up.
  auto picture = [&] { return test::onScreen(*window, QRect(0, 0, 545, 300)); };
  EXPECT_TRUE(waitFor([&] { return colourfulShare(picture()) > 0.3; }))
      << "the clip's colourful picture must be on screen";

  int frames = 0;
  // Connected after the first song is already on screen, so only frames from the next setURL are
  // counted.
  QObject::connect(&window->WindowsMediaPlayer1->video(), &MpvVideoWidget::firstFrameDrawn, [&] { ++frames; });
  player.setURL(clip());
  ASSERT_TRUE(waitFor([&] { return frames > 0; })) << "a newly opened song reports its first frame";
  // Exactly one: firstFrameDrawn must fire once per opened song, not once per frame.
  EXPECT_EQ(frames, 1);
  EXPECT_GT(colourfulShare(picture()), 0.3);
}

TEST(PlayerHost, ShowWithAnOwnerKeepsTheWindowAboveItAndCanDropTheOwnerAgain) {
  QWidget owner;
  owner.resize(300, 200);
  owner.show();
  ASSERT_TRUE(waitFor([&] { return exposed(&owner); }));

  PlayerHost host(test::quietPlayer());
  host.show(&owner);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  EXPECT_EQ(window->windowHandle()->transientParent(), owner.windowHandle());
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->parentWidget(), nullptr) << "owned, not a child: the owner does not delete it";

  host.show(nullptr);
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
  EXPECT_EQ(host.window(), window) << "still the one instance";
}

TEST(PlayerHost, TheCloseBoxEndsPlaybackAndTheNextUseSetsUpAFreshHiddenWindow) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("song.avi"));
  // A copy at a path of its own, so processHolds below checks a file that only this test opens.
  ASSERT_TRUE(QFile::copy(clip(), path));

  PlayerHost host(test::quietPlayer());
  // A balance and volume different from the design values, so the checks after the close show they
  // were reset to 50 and 0.
  host.player().setBalance(-100);
  host.mpvPlayer().setVolume(80);
  host.player().setURL(path);
  host.show(nullptr);
  DisplayK* first = host.window();
  ASSERT_TRUE(waitFor([&] { return exposed(first) && host.player().currentPosition() > 0.3; }));

  // What the window manager's close box does.
  first->windowHandle()->close();
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(first->WindowsMediaPlayer1, nullptr) << "the component is released";
  // Within 3 s, the process must no longer hold the song file open.
  EXPECT_TRUE(waitFor([&] { return !processHolds(path); }, 3000)) << "the media is released with it";

  // Asking the host for the player after the close sets up a new window, still hidden.
  IMediaPlayer& again = host.player();
  ASSERT_NE(host.window(), nullptr);
  EXPECT_FALSE(host.window()->isVisible()) << "set up again hidden";
  // No duration means no media carried over from the closed window.
  EXPECT_FALSE(again.duration().has_value()) << "nothing carried over";
  EXPECT_EQ(host.mpvPlayer().volume(), 50) << "design settings again";
  EXPECT_EQ(host.mpvPlayer().balance(), 0);

  again.setURL(path);
  ASSERT_TRUE(waitFor([&] { return again.duration().has_value(); }));
  EXPECT_TRUE(waitFor([&] { return again.currentPosition() > 0.3; }));
  host.show(nullptr);
  ASSERT_TRUE(waitFor([&] { return exposed(host.window()); }));
}

TEST(PlayerHost, AnUnplayableFileInTheShownWindowShowsNothingAndRaisesNoDialog) {
  QTemporaryDir dir;
  // Plain text under a video file name, so the player tries to open it and fails.
  const QString text = dir.filePath(QStringLiteral("lyrics.avi"));
  {
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Not a video at all, only words.\n");
  }
  PlayerHost host(test::quietPlayer());
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  auto picture = [&] { return test::onScreen(*window, QRect(0, 0, 545, 300)); };
  host.player().setURL(clip());
  // A good clip on screen first, so there is an old picture that must then disappear.
  ASSERT_TRUE(waitFor([&] { return colourfulShare(picture()) > 0.3; }));

  // Counted before the bad file is opened. The counts are compared after a 300 ms settle, so an
  // error dialog that opens late is still caught.
  const qsizetype widgetsBefore = QApplication::topLevelWidgets().size();
  const qsizetype windowsBefore = QGuiApplication::topLevelWindows().size();
  host.player().setURL(text);
  host.player().play();
  EXPECT_TRUE(waitFor([&] { return !host.mpvPlayer().isLoading(); }));
  EXPECT_FALSE(host.player().duration().has_value());
  // Below 1 % coloured: the last frame of the good clip must be cleared.
  EXPECT_TRUE(waitFor([&] { return colourfulShare(picture()) < 0.01; })) << "the old picture must go";
  settle(300);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), widgetsBefore);
  EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windowsBefore);
}

TEST(PlayerHost, EndingWhilePlayingOnScreenIsClean) {
  auto host = std::make_unique<PlayerHost>(test::quietPlayer());
  host->player().setURL(clip());
  host->show(nullptr);
  ASSERT_TRUE(waitFor([&] { return exposed(host->window()) && host->player().currentPosition() > 0.3; }));
  // Destroying the host while a song plays in a shown window exercises teardown in its busiest
  // state.
  host.reset();  // sanitizers report any misuse or leak here
  settle(100);
}

TEST(MediaPlayerControl, TheBarOffersPlayUnlessSomethingPlays) {
  PlayerHost host(test::quietPlayer());
  host.show(nullptr);
  ASSERT_TRUE(waitFor([&] { return exposed(host.window()); }));
  MediaPlayerControl& control = *host.window()->WindowsMediaPlayer1;
  QToolButton* playPause = nullptr;
  for (QToolButton* b : control.findChildren<QToolButton*>())
    if (b->toolTip() == QStringLiteral("Play") || b->toolTip() == QStringLiteral("Pause")) playPause = b;
  ASSERT_NE(playPause, nullptr);
  EXPECT_EQ(playPause->toolTip(), QStringLiteral("Play")) << "a fresh player has nothing to pause";

  control.player().setURL(clip());
  // Checked with no wait: setURL alone must switch the button's tooltip to Pause.
  EXPECT_EQ(playPause->toolTip(), QStringLiteral("Pause"));
  ASSERT_TRUE(waitFor([&] { return control.player().currentPosition() > 0.3; }));
  EXPECT_EQ(playPause->toolTip(), QStringLiteral("Pause"));
  control.player().close();
  // Checked with no wait: close() alone must switch it back to Play.
  EXPECT_EQ(playPause->toolTip(), QStringLiteral("Play")) << "closed: nothing to pause";
}

TEST(MediaPlayerControl, ContextMenuAndBarDriveThePlayer) {
  PlayerHost host(test::quietPlayer());
  host.show(nullptr);
  ASSERT_TRUE(waitFor([&] { return exposed(host.window()); }));
  MediaPlayerControl& control = *host.window()->WindowsMediaPlayer1;
  MpvPlayer& player = control.player();
  player.setURL(clip());
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.3; }));

  // Finds a context-menu action by its exact text, or returns nullptr when there is none.
  auto action = [&](const QString& text) -> QAction* {
    for (QAction* a : control.contextMenu().actions())
      if (a->text() == text) return a;
    return nullptr;
  };
  for (const char* text : {"Play", "Pause", "Stop", "Mute", "Volume Up", "Volume Down"})
    ASSERT_NE(action(QString::fromLatin1(text)), nullptr) << text;

  action(QStringLiteral("Pause"))->trigger();
  EXPECT_TRUE(player.isPaused());
  action(QStringLiteral("Play"))->trigger();
  EXPECT_FALSE(player.isPaused());
  action(QStringLiteral("Stop"))->trigger();
  // Stop shows as paused, with the position back within 0.05 s of the start.
  EXPECT_TRUE(player.isPaused());
  EXPECT_LT(player.currentPosition(), 0.05);
  action(QStringLiteral("Volume Up"))->trigger();
  // The close-box test shows a fresh player starts at volume 50; one Volume Up must bring it to
  // 60.
  EXPECT_TRUE(waitFor([&] { return player.volume() == 60; }));
  action(QStringLiteral("Mute"))->trigger();
  EXPECT_TRUE(waitFor([&] { return player.isMuted(); }));

  // The bar's first button plays and pauses in turn.
  QList<QToolButton*> buttons = control.findChildren<QToolButton*>();
  ASSERT_FALSE(buttons.isEmpty());
  QToolButton* playPause = nullptr;
  for (QToolButton* b : buttons)
    if (b->toolTip() == QStringLiteral("Play")) playPause = b;
  ASSERT_NE(playPause, nullptr);
  playPause->click();
  EXPECT_FALSE(player.isPaused());
  // The play state is checked at once after the click, while the tooltip is polled until it reads
  // Pause.
  EXPECT_TRUE(waitFor([&] { return playPause->toolTip() == QStringLiteral("Pause"); }));
  playPause->click();
  EXPECT_TRUE(player.isPaused());
}

TEST(MediaPlayerControl, TimeTextShowsMinutesAndSeconds) {
  struct Case {
    double position, length;
    const char* text;
  };
  // 74.5 s gives 1:14 and 245.9 s gives 4:05, so seconds are dropped, not rounded. 3725 s gives
  // 1:02:05, so hours appear from one hour up. A negative position and a NaN length both give
  // 0:00.
  const Case cases[] = {{0, 0, "0:00 / 0:00"}, {74.5, 245.9, "1:14 / 4:05"}, {3725, 7322, "1:02:05 / 2:02:02"},
                        {-1, std::nan(""), "0:00 / 0:00"}};
  for (const Case& c : cases)
    EXPECT_EQ(MediaPlayerControl::timeText(c.position, c.length), QString::fromLatin1(c.text)) << c.text;
}

}  // namespace
}  // namespace melvora
