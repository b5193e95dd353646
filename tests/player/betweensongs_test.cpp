// Between songs: when the player host says no song plays (the break music
// and the TV follow it), and the calm screen the TV shows then in full
// screen instead of the last frame, read back from the screen.
#include "media/mpvplayer.h"
#include "media/mpvvideowidget.h"
#include "player/calmscreen.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/quietplayer.h"
#include "tests/support/screenshot.h"
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace melvora {
namespace {

using test::waitFor;

// Makes a clip of the given length through the shared test support. An empty path is reported as a
// failure but still returned, so the test goes on and setURL gets it.
QString clip(double seconds) {
  test::ClipRecipe spec;
  spec.seconds = seconds;
  const QString path = test::sharedClip(spec);
  EXPECT_FALSE(path.isEmpty()) << "ffmpeg could not make the test clip";
  return path;
}

TEST(BetweenSongs, FollowsTheSongsHoweverTheyStartAndEnd) {
  PlayerHost host(test::quietPlayer(test::Picture::None));
  std::vector<int> told;
  // Records each betweenSongsChanged signal as 1 or 0, so each step can compare exactly the
  // signals it caused, in order, including none at all.
  QObject::connect(&host.events(), &PlayerEvents::betweenSongsChanged, [&](bool between) { told.push_back(between ? 1 : 0); });
  EXPECT_TRUE(host.isBetweenSongs()) << "before any song";
  MpvPlayer& player = host.mpvPlayer();
  const QString song = clip(2.0);

  // act drives the player, settled is polled until true, and expected lists the
  // betweenSongsChanged values the act must have emitted by then.
  struct Step {
    const char* name;
    std::function<void()> act;
    std::function<bool()> settled;
    std::vector<int> expected;
  };
  // The steps run in this order, and each starts from the state the one before left: "played again
  // from the end" needs the song ended by "it ends", and "replaced by the next" needs the song
  // started after Stop.
  const Step steps[] = {
      {"a song starts", [&] { player.setURL(song); }, [&] { return player.currentPosition() > 0.2; }, {false}},
      {"a pause within it is no break", [&] { player.pause(); }, [&] { return player.isPaused(); }, {}},
      {"played on", [&] { player.play(); }, [&] { return !player.isPaused(); }, {}},
      {"it ends", [] {}, [&] { return host.isBetweenSongs(); }, {true}},
      {"played again from the end", [&] { player.play(); }, [&] { return player.currentPosition() > 0.2; }, {false}},
      {"stopped", [&] { player.stop(); }, [] { return true; }, {true}},
      {"started after Stop", [&] { player.play(); }, [] { return true; }, {false}},
      {"replaced by the next: no break between", [&] { player.setURL(song); },
       [&] { return player.hasMedia(); }, {}},
      {"a file that does not play", [&] { player.setURL(QStringLiteral("/nonexistent/song.mp4")); },
       [&] { return host.isBetweenSongs(); }, {true}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Cleared before each act, so signals from earlier steps do not count toward this one.
    told.clear();
    step.act();
    // Steps whose settled check is always true leave it to the settle below to let their signal
    // arrive.
    ASSERT_TRUE(waitFor(step.settled, 15000));
    // The extra 100 ms lets late or repeated signals land, so a duplicate true or false would show
    // up in told.
    test::settle(100);
    EXPECT_EQ(told, step.expected);
  }
}

// Shares of the image's pixels: near the calm screen's dark background, and
// clearly coloured.
struct Look {
  double dark = 0;
  double coloured = 0;
};
// Counts a pixel as dark when its brightest channel is under 40, and as coloured when its
// brightest and dimmest channels differ by more than 60; a pixel can be neither. For example,
// (200, 40, 30) has a spread of 170: coloured, not dark. A null image gives zeros for both.
Look look(const QImage& image) {
  Look out;
  if (image.isNull()) return out;
  qint64 dark = 0, coloured = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int high = std::max({c.red(), c.green(), c.blue()});
      if (high < 40) ++dark;
      if (high - std::min({c.red(), c.green(), c.blue()}) > 60) ++coloured;
    }
  }
  // Computed as a double, so the shares are fractions: on a 100×100 picture, a dark share of 0.9
  // means 9000 dark pixels.
  const double all = double(image.width()) * image.height();
  return {dark / all, coloured / all};
}

TEST(CalmScreen, ShowsBetweenSongsInFullScreenWithWhoIsNextAndTheWalkInLine) {
  PlayerHost host(test::quietPlayer());
  host.setNextSong([] { return std::optional<BannerSong>(BannerSong{QStringLiteral("7"), QStringLiteral("Bravo Song")}); });
  host.setWalkInLine(QStringLiteral("Walk-ins: http://192.168.1.20:8080/walkin"));
  MpvPlayer& player = host.mpvPlayer();
  player.setURL(clip(2.0));
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
  MediaPlayerControl& control = *window->WindowsMediaPlayer1;
  window->setFullScreen(true);
  ASSERT_TRUE(waitFor([&] { return window->isFullScreenShown(); }));
  const auto picture = [&] {
    // The bottom 40 rows are cut off, so the control bar, when shown, does not count toward the
    // shares.
    const QRect area = control.video().rect().adjusted(0, 0, 0, -40);  // clear of the bar
    return test::onScreen(control.video(), area);
  };
  EXPECT_FALSE(control.isCalmScreenShown()) << "a song plays";
  // More than 30 % clearly coloured pixels means the clip's picture is showing, not a dark screen.
  ASSERT_TRUE(waitFor([&] { return look(picture()).coloured > 0.3; }, 15000)) << "the clip is on screen";

  // The song ends: no frozen frame, the calm screen.
  ASSERT_TRUE(waitFor([&] { return control.isCalmScreenShown(); }, 15000));
  EXPECT_EQ(control.calmScreen().nextLine(), QStringLiteral("Next: Table 7 \u00b7 Bravo Song"));
  EXPECT_EQ(control.calmScreen().walkInLine(), QStringLiteral("Walk-ins: http://192.168.1.20:8080/walkin"));
  ASSERT_TRUE(waitFor([&] {
    const Look now = look(picture());
    // Mostly dark, with little colour but some: the lower bound 0.0005 needs the next line's
    // coloured text to be drawn, and the upper bound rules out a frozen video frame.
    return now.dark > 0.9 && now.coloured < 0.05 && now.coloured > 0.0005;
  })) << "dark, with the next singer's line in its colour";
  // When MELVORA_SHOT_DIR is set, the calm screen is kept as a file for a person to look at.
  const QString shots = qEnvironmentVariable("MELVORA_SHOT_DIR");
  if (!shots.isEmpty()) picture().save(shots + QStringLiteral("/calm-screen.png"));

  // A song starts: the picture is back at once.
  player.setURL(clip(2.0));
  // Checked right after setURL with no wait: the calm screen must be gone at once.
  EXPECT_FALSE(control.isCalmScreenShown());
  ASSERT_TRUE(waitFor([&] { return look(picture()).coloured > 0.3; }, 15000));
  // Stopped: calm again; out of full screen: the window shows the picture's
  // place as before.
  player.stop();
  // Checked without waiting: Stop brings the calm screen back straight away in full screen.
  EXPECT_TRUE(control.isCalmScreenShown());
  window->setFullScreen(false);
  ASSERT_TRUE(waitFor([&] { return !window->isFullScreenShown(); }));
  // Out of full screen, the calm screen is not shown even though the player is still stopped.
  EXPECT_FALSE(control.isCalmScreenShown());
}

// A song without a picture after a video: the screen shows the backdrop,
// read back from the screen, not the video's last frame.
TEST(CalmScreen, ASongWithoutAPictureShowsTheBackdropNotTheLastFrame) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A six-second tone: a song with sound and no picture.
  const QString tone = test::makeTone(dir.path(), QStringLiteral("Quiet Tune"), 440, 6.0);
  ASSERT_FALSE(tone.isEmpty());
  PlayerHost host(test::quietPlayer());
  MpvPlayer& player = host.mpvPlayer();
  player.setURL(clip(6.0));
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
  MediaPlayerControl& control = *window->WindowsMediaPlayer1;
  const auto picture = [&] { return test::onScreen(control.video(), control.video().rect()); };
  ASSERT_TRUE(waitFor([&] { return look(picture()).coloured > 0.3; }, 15000)) << "the clip is on screen";
  EXPECT_FALSE(control.isCalmScreenShown());

  player.setURL(tone);
  ASSERT_TRUE(waitFor([&] { return player.hasMedia() && player.currentPosition() > 0.2; }, 15000));
  ASSERT_TRUE(waitFor([&] {
    const Look now = look(picture());
    // There is no lower bound on colour here, because no next singer is set for this host.
    return now.dark > 0.9 && now.coloured < 0.05;
  })) << "the backdrop, not the last frame of the video";
  EXPECT_TRUE(control.isCalmScreenShown());
  // The calm screen shows here while a song plays, so it does not follow isBetweenSongs alone.
  EXPECT_FALSE(host.isBetweenSongs()) << "a song plays";

  // A video again: its picture is back.
  player.setURL(clip(6.0));
  ASSERT_TRUE(waitFor([&] { return look(picture()).coloured > 0.3; }, 15000));
  EXPECT_FALSE(control.isCalmScreenShown());
}

TEST(CalmScreen, NamesNobodyWhenNobodyIsNext) {
  // With nobody next, the line is empty. The second case shows that the spaces around the table
  // name are trimmed.
  EXPECT_EQ(calmScreenNextLine(std::nullopt), QString());
  EXPECT_EQ(calmScreenNextLine(BannerSong{QStringLiteral(" Booth A "), QStringLiteral("Alpha")}),
            QStringLiteral("Next: Booth A \u00b7 Alpha"));
}

}  // namespace
}  // namespace melvora
