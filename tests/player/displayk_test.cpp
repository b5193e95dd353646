// The player window under Xvfb with real libmpv drawing through GL: its
// design, hidden playback, the picture on screen, owners, the close box, and
// the control bar and context menu of its component.
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/mpvvideowidget.h"
#include "player/playerhost.h"
#include "tests/player/playerwait.h"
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

#include <memory>

namespace melvora {
namespace {

using test::processHolds;
using test::settle;
using test::sharedClip;
using test::waitFor;

MpvPlayer::Options silent() {
  MpvPlayer::Options options;
  options.audioOutput = QStringLiteral("null");
  return options;
}

QString clip(double seconds = 4.0) {
  test::ClipSpec spec;
  spec.seconds = seconds;
  const QString path = sharedClip(spec);
  EXPECT_FALSE(path.isEmpty()) << "ffmpeg could not make the test clip";
  return path;
}

bool exposed(QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }

// Share of pixels in the image that are clearly coloured (not grey/black).
double colourfulShare(const QImage& image) {
  if (image.isNull()) return 0.0;
  qint64 coloured = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
      if (spread > 60) ++coloured;
    }
  }
  return static_cast<double>(coloured) / (static_cast<double>(image.width()) * image.height());
}

TEST(DisplayK, HasTheDesignOfAFixedToolWindow) {
  DisplayK window(silent());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tamsel Karaoke Player"));
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window.size(), QSize(545, 356));
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "not resizable";
  ASSERT_NE(window.WindowsMediaPlayer1, nullptr);
  EXPECT_EQ(window.WindowsMediaPlayer1->geometry(), QRect(0, 0, 545, 353));
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.isModal());
}

TEST(PlayerHost, PlaysHiddenThenShowsThePictureCentredWithoutOwner) {
  PlayerHost host(silent());
  IMediaPlayer& player = host.player();
  ASSERT_NE(host.window(), nullptr);
  EXPECT_FALSE(host.window()->isVisible()) << "an operation sets the window up hidden";

  player.setURL(clip());
  player.play();
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.3; })) << "plays while hidden";
  EXPECT_FALSE(host.window()->isVisible());

  DisplayK* window = host.window();
  int frames = 0;
  QObject::connect(&window->WindowsMediaPlayer1->video(), &MpvVideoWidget::firstFrameDrawn, [&] { ++frames; });
  // A frame drawn after a new file arrives; reopen so the spy sees it.
  host.show(nullptr);
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  EXPECT_EQ(&host.player(), &player) << "showing keeps the same component";
  player.setURL(clip());
  ASSERT_TRUE(waitFor([&] { return frames > 0; })) << "no video frame drawn";
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.5; }));

  EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);
  const QPoint centre = window->screen()->availableGeometry().center();
  EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 40);

  const QImage shot = window->grab().toImage();
  const QImage picture = shot.copy(0, 0, 545, 300);
  EXPECT_GT(colourfulShare(picture), 0.3) << "the clip's colourful picture must be on screen";
}

}  // namespace
}  // namespace melvora
