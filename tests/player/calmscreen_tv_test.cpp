// The TV between songs on a 1920×1080 monitor beside the operator's
// (tests/support/dualscreen.h), read back from the screen: who is up next
// reads whole however long the song's name, wrapped onto a second line
// where one is not enough, never cut while the TV has room.
#include "media/mpvplayer.h"
#include "player/calmscreen.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "sanitize/gldrivers.h"
#include "tests/support/dualscreen.h"
#include "tests/support/quietplayer.h"
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <vector>

namespace melvora {
namespace {

using test::waitFor;

QScreen* tvScreen() {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == QLatin1String(test::DualScreen::kTvName)) return screen;
  return nullptr;
}

// The next line's colour on the calm screen's dark background.
bool nextInk(QRgb p) { return qRed(p) > 120 && qGreen(p) > 90 && qRed(p) - qBlue(p) > 50; }

// The rows of `image` the next line's text covers, as bands of rows one
// below the other, and how far across the ink reaches.
struct Ink {
  std::vector<std::pair<int, int>> bands;  // first and last row
  QRect extent;
};
Ink nextLineInk(const QImage& image) {
  Ink out;
  int bandStart = -1;
  for (int y = 0; y < image.height(); ++y) {
    bool any = false;
    for (int x = 0; x < image.width(); ++x) {
      if (!nextInk(image.pixel(x, y))) continue;
      any = true;
      out.extent |= QRect(x, y, 1, 1);
    }
    if (any && bandStart < 0) bandStart = y;
    if (!any && bandStart >= 0) {
      out.bands.emplace_back(bandStart, y - 1);
      bandStart = -1;
    }
  }
  if (bandStart >= 0) out.bands.emplace_back(bandStart, image.height() - 1);
  return out;
}

TEST(CalmScreenOnTv, WhoIsNextReadsWholeOnA1920PixelTv) {
  QScreen* tv = tvScreen();
  ASSERT_NE(tv, nullptr);
  ASSERT_EQ(tv->geometry().width(), 1920);
  test::ClipRecipe recipe;
  recipe.seconds = 1.5;
  const QString clip = test::sharedClip(recipe);
  ASSERT_FALSE(clip.isEmpty());

  BannerSong next{QStringLiteral("7"), QString()};
  PlayerHost host(test::quietPlayer());
  host.setNextSong([&] { return std::optional<BannerSong>(next); });
  host.setWalkInLine(QStringLiteral("Walk-ins: http://192.168.1.20:18457/walkin"));
  host.player().setURL(clip);
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
  window->setFullScreen(true);
  ASSERT_TRUE(waitFor([&] { return window->isFullScreenShown() && window->geometry() == tv->geometry(); }, 15000));
  MediaPlayerControl& control = *window->WindowsMediaPlayer1;
  ASSERT_TRUE(waitFor([&] { return control.isCalmScreenShown(); }, 20000)) << "the clip ended";
  CalmScreen& calm = control.calmScreen();
  ASSERT_EQ(calm.width(), 1920);

  struct Case {
    const char* name;
    const char* title;
    qsizetype lines;
  };
  const Case cases[] = {
      {"fits one line", "Queen \u2013 Bohemian Rhapsody", 1},
      {"wraps", "Whitney Houston \u2013 I Wanna Dance With Somebody (Who Loves Me)", 2},
      {"made a little smaller to stay on two lines",
       "Meat Loaf \u2013 Bat Out Of Hell (Live At The Beacon Theatre, New York, 1987, Remastered)", 2},
  };
  const QString shots = qEnvironmentVariable("MELVORA_SHOT_DIR");
  int shot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next.title = QString::fromUtf8(c.title);
    ASSERT_TRUE(waitFor([&] { return calm.nextLine() == calmScreenNextLine(next); }, 10000))
        << "the calm screen asks who is next as it stays up";
    const CalmLayout layout = calm.laidOut();
    EXPECT_TRUE(layout.next.whole);
    EXPECT_EQ(layout.next.lines.join(u' '), calm.nextLine());
    EXPECT_EQ(layout.next.lines.size(), c.lines) << layout.next.lines.join(u'|').toStdString();
    EXPECT_GE(layout.next.font.pixelSize(), 48) << "a line a room can read";
    EXPECT_LE(layout.next.width, 1920 * 0.9);
    EXPECT_TRUE(layout.walkIn.whole);
    EXPECT_TRUE(layout.title.whole);

    // As the TV shows it: a band of ink for each line, inside the screen's
    // margins, and the lines below it not run into.
    Ink ink;
    QImage image;
    const bool shown = waitFor([&] {
      image = tv->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
      ink = nextLineInk(image);
      return qsizetype(ink.bands.size()) == c.lines;
    }, 10000);
    if (!shots.isEmpty()) image.save(shots + QStringLiteral("/calm-screen-tv-%1.png").arg(++shot));
    ASSERT_TRUE(shown) << ink.bands.size() << " bands of the next line's colour";
    EXPECT_GE(ink.extent.left(), 1920 / 20 - 2);
    EXPECT_LE(ink.extent.right(), 1920 - 1920 / 20 + 2);
    EXPECT_TRUE(layout.nextBox.adjusted(-2, -2, 2, 2).contains(QRectF(ink.extent)));
    EXPECT_LT(layout.titleBox.bottom(), layout.nextBox.top());
    EXPECT_LT(layout.nextBox.bottom(), layout.walkInBox.top());
  }
}

}  // namespace
}  // namespace melvora

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The monitors come first: the application connects to them.
  melvora::test::DualScreen display(melvora::test::DualScreen::Tv::Hd1080);
  if (!display.start()) {
    std::fprintf(stderr, "TV tests skipped: %s\n", qPrintable(display.why()));
    return 0;
  }
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  const int code = RUN_ALL_TESTS();
  melvora::keepGlDriversLoaded();
  return code;
}
