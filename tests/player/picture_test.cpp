// What the player window shows, read back from the screen under Xvfb with
// real libmpv drawing: the colours of untagged and tagged clips of SD and HD
// sizes against FFmpeg's own decode of the same frame, and an unplayable
// song that leaves a black picture, no banner, and a message to the
// operator naming the file and why.
#include "media/mpvplayer.h"
#include "media/mpvvideowidget.h"
#include "player/displayk.h"
#include "player/mediaplayercontrol.h"
#include "player/playerhost.h"
#include "player/songbanner.h"
#include "tests/support/fakenotifier.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/quietplayer.h"
#include "tests/support/screenshot.h"
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace melvora {
namespace {

using test::settle;
using test::waitFor;

// The largest difference allowed in any one colour channel, on the 0 to 255 scale, between two
// pixels that should match.
constexpr int kTolerance = 6;

bool exposed(QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }

// Returns the largest of the three channel differences and ignores alpha; for example (10,20,30)
// against (14,26,29) gives max(4,6,1) = 6, just within kTolerance.
int distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QString rgbText(QRgb c) { return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

// The first frame as FFmpeg decodes it, honouring the file's colour tags.
QImage ffmpegFrame(const QString& path, QSize size) {
  QProcess ffmpeg;
  // ffmpeg is run by name from the search path, reports only errors, and writes exactly one frame
  // as packed 8-bit RGB to standard output.
  ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                          QStringLiteral("-i"), path, QStringLiteral("-frames:v"), QStringLiteral("1"),
                                          QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                          QStringLiteral("rgb24"), QStringLiteral("-")});
  // Returns a null image if ffmpeg has not finished within 60 seconds; callers check isNull.
  if (!ffmpeg.waitForFinished(60000)) return {};
  const QByteArray data = ffmpeg.readAllStandardOutput();
  // The output must be exactly three bytes per pixel of the expected size, for example 640 by 480
  // by 3 = 921600 bytes; any other length, including no output at all, gives a null image.
  if (data.size() != qsizetype{size.width()} * size.height() * 3) return {};
  // This QImage only wraps data's bytes, so the conversion to RGB32, which makes a new image, is
  // what lets the result outlive data.
  return QImage(reinterpret_cast<const uchar*>(data.constData()), size.width(), size.height(), size.width() * 3,
                QImage::Format_RGB888)
      .convertToFormat(QImage::Format_RGB32);
}

// The centres of the four bars in a picture of `area`.
std::vector<QPoint> barCentres(const QRect& area) {
  // Samples the middle row at one, three, five and seven eighths of the width, the middles of four
  // equal columns; for a 640 wide area starting at x 0 that is 80, 240, 400 and 560.
  std::vector<QPoint> points;
  for (int i = 0; i < 4; ++i)
    points.emplace_back(area.left() + area.width() * (2 * i + 1) / 8, area.top() + area.height() / 2);
  return points;
}

// Where a picture of `picture` size lies in a view of `view` size: scaled
// down to fit when larger, aspect kept, centred.
QRect pictureArea(QSize picture, QSize view) {
  QSize shown = picture;
  // Pictures that already fit keep their own size and are not scaled up.
  if (shown.width() > view.width() || shown.height() > view.height()) shown.scale(view, Qt::KeepAspectRatio);
  // For example a 1280 by 720 picture in an 800 by 600 view scales to 800 by 450 at (0, 75), while
  // a 640 by 480 picture in that view keeps its size at (80, 60).
  return QRect(QPoint((view.width() - shown.width()) / 2, (view.height() - shown.height()) / 2), shown);
}

struct ColourCase {
  const char* name;
  QSize size;
  test::ColourTag tag;
};

// Runs the test once for each ColourCase in the instantiation below.
class Colours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Colours, PrimariesComeOutAsFfmpegDecodesThem) {
  const ColourCase& c = GetParam();
  QTemporaryDir dir;
  test::ColourBarsRecipe recipe;
  recipe.width = c.size.width();
  recipe.height = c.size.height();
  recipe.tag = c.tag;
  const QString clip = test::makeColourBars(dir.path(), QString::fromLatin1(c.name), recipe);
  ASSERT_FALSE(clip.isEmpty());

  // The clip itself is checked first against the wanted bar colours, so a later failure points at
  // the player rather than at the clip.
  const QImage reference = ffmpegFrame(clip, c.size);
  ASSERT_FALSE(reference.isNull());
  const std::vector<QPoint> sourcePoints = barCentres(reference.rect());
  for (int i = 0; i < 4; ++i) {
    // The alpha byte is set to opaque to match a pixel read from an image.
    const QRgb expected = test::kColourBars[i] | 0xFF000000u;
    ASSERT_LE(distance(reference.pixel(sourcePoints[i]), expected), kTolerance)
        << "the clip itself: FFmpeg decodes bar " << i << " as " << qPrintable(rgbText(reference.pixel(sourcePoints[i])));
  }

  PlayerHost host(test::quietPlayer());
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  MpvPlayer& player = host.mpvPlayer();
  int frames = 0;
  // Counts frames the video widget reports drawn, so the test knows real frames reached the
  // screen.
  QObject::connect(&window->WindowsMediaPlayer1->video(), &MpvVideoWidget::frameDrawn, [&] { ++frames; });
  player.setURL(clip);
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.5; }, 20000));
  // Pausing keeps one frame on screen while it is read back.
  player.pause();
  settle(300);
  ASSERT_GT(frames, 0);

  const MpvVideoWidget& video = window->WindowsMediaPlayer1->video();
  const QImage shown = test::onScreen(video, video.rect());
  // The sample points are mapped into the view with the fit-and-centre rule of pictureArea, so SD
  // and HD clips are both sampled at their bar centres.
  const std::vector<QPoint> points = barCentres(pictureArea(c.size, video.size()));
  for (int i = 0; i < 4; ++i) {
    const QRgb want = reference.pixel(sourcePoints[i]);
    const QRgb got = shown.pixel(points[i]);
    // Compared with FFmpeg's own decode of the same file, so each tag is judged by how FFmpeg
    // reads it.
    EXPECT_LE(distance(got, want), kTolerance)
        << c.name << " bar " << i << ": shown " << qPrintable(rgbText(got)) << ", FFmpeg " << qPrintable(rgbText(want));
  }
}

// Seven cases: SD and HD each untagged, BT.601 and BT.709, plus full-range BT.709 at HD only; the
// lambda makes each case's name its test suffix, such as hd_bt709.
INSTANTIATE_TEST_SUITE_P(
    SdAndHd, Colours,
    ::testing::Values(ColourCase{"sd_untagged", {640, 480}, test::ColourTag::None},
                      ColourCase{"sd_bt601", {640, 480}, test::ColourTag::Bt601},
                      ColourCase{"sd_bt709", {640, 480}, test::ColourTag::Bt709},
                      ColourCase{"hd_untagged", {1280, 720}, test::ColourTag::None},
                      ColourCase{"hd_bt601", {1280, 720}, test::ColourTag::Bt601},
                      ColourCase{"hd_bt709", {1280, 720}, test::ColourTag::Bt709},
                      ColourCase{"hd_bt709_full_range", {1280, 720}, test::ColourTag::Bt709Full}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// Each song is read by its own tags: a tagged song after an untagged one,
// and an untagged one after it, in the same player.
TEST(ColoursInARow, EachSongIsShownByItsOwnTags) {
  QTemporaryDir dir;
  const QSize hd(1280, 720);
  test::ColourBarsRecipe untagged;
  untagged.width = hd.width();
  untagged.height = hd.height();
  // The tagged recipe is a copy of the untagged one that differs only in its tag.
  test::ColourBarsRecipe tagged = untagged;
  tagged.tag = test::ColourTag::Bt709;
  const QString plain = test::makeColourBars(dir.path(), QStringLiteral("plain"), untagged);
  const QString bt709 = test::makeColourBars(dir.path(), QStringLiteral("bt709"), tagged);
  ASSERT_FALSE(plain.isEmpty());
  ASSERT_FALSE(bt709.isEmpty());

  PlayerHost host(test::quietPlayer());
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  MpvPlayer& player = host.mpvPlayer();
  const MpvVideoWidget& video = window->WindowsMediaPlayer1->video();
  // All clips here are HD, so one set of sample points serves every clip.
  const std::vector<QPoint> points = barCentres(pictureArea(hd, video.size()));
  // The order plain, plain, BT.709, plain checks that a tag does not carry over to the untagged
  // song after it, nor the untagged handling into the tagged one.
  for (const QString& clip : {plain, plain, bt709, plain}) {
    SCOPED_TRACE(clip.toStdString());
    player.setURL(clip);
    ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.5; }, 20000));
    settle(300);
    const QImage shown = test::onScreen(video, video.rect());
    // Compared with the nominal bar colours directly, not with an FFmpeg decode; only the first
    // three bars are checked.
    for (int i = 0; i < 3; ++i) {
      const QRgb want = test::kColourBars[i] | 0xFF000000u;
      EXPECT_LE(distance(shown.pixel(points[i]), want), kTolerance)
          << "bar " << i << ": shown " << qPrintable(rgbText(shown.pixel(points[i])));
    }
  }
}

// Share of pixels that are not near black.
double litShare(const QImage& image) {
  qint64 lit = 0;
  // Samples every second pixel in each direction, about a quarter of the picture, and counts a
  // pixel as lit when its grey level is above 24.
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2)
      if (qGray(image.pixel(x, y)) > 24) ++lit;
  return static_cast<double>(lit) / (static_cast<double>(image.width() / 2) * (image.height() / 2));
}

TEST(UnplayableSong, LeavesABlackPictureNoBannerAndTellsTheOperatorWhichFileAndWhy) {
  QTemporaryDir dir;
  const QDir d(dir.path());
  test::ClipRecipe recipe;
  recipe.seconds = 30;
  // This playable clip is played before each bad one, so there is a picture on screen that must go
  // away.
  const QString good = test::sharedClip(recipe);
  ASSERT_FALSE(good.isEmpty());

  const QString corrupt = d.filePath(QStringLiteral("Corrupt Song.mp4"));
  {
    QFile file(corrupt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray noise(256 * 1024, '\0');
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator generator(24);
    for (char& byte : noise) byte = static_cast<char>(generator.bounded(256));
    file.write(noise);
  }
  const QString emptyCdg = d.filePath(QStringLiteral("Empty Song.cdg"));
  {
    QFile file(emptyCdg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The tone is written beside the empty CD+G under the same base name, so the pair has its sound
  // and only the graphics file is empty.
  ASSERT_FALSE(test::makeTone(dir.path(), QStringLiteral("Empty Song"), 440, 5.0).isEmpty());
  const QString renamed = d.filePath(QStringLiteral("Renamed Song.mp4"));
  // Copied from a playable clip, so the file is sound until the rename in its case takes it away.
  ASSERT_TRUE(QFile::copy(good, renamed));

  test::FakeNotifier notifier;
  PlayerHost host(test::quietPlayer());
  host.setNotifier(&notifier);
  host.show(nullptr);
  DisplayK* window = host.window();
  ASSERT_TRUE(waitFor([&] { return exposed(window); }));
  MpvPlayer& player = host.mpvPlayer();
  MpvVideoWidget& video = window->WindowsMediaPlayer1->video();
  QStringList failures;
  // Each failure is stored as "url | reason", so the checks below can match the path prefix and
  // search for the reason.
  QObject::connect(&player, &MpvPlayer::loadFailed,
                   [&](const QString& url, const QString& reason) { failures << url + QStringLiteral(" | ") + reason; });

  struct Case {
    QString path;
    QString reason;  // part of the reason expected
    // Run after the good song is on screen and before the bad file is opened; empty for the cases
    // that need no preparation.
    std::function<void()> beforeOpening;
  };
  // The empty CD+G expects an empty reason, and contains with an empty string always holds, so any
  // reason passes for it.
  const std::vector<Case> cases = {
      {corrupt, QStringLiteral("not a video or sound file"), {}},
      {emptyCdg, QString(), {}},
      // Queued while it was there, renamed before it was played.
      {renamed, QStringLiteral("No such file or directory"),
       [&] { ASSERT_TRUE(QFile::rename(renamed, d.filePath(QStringLiteral("Renamed Later.mp4")))); }},
  };
  for (const Case& bad : cases) {
    SCOPED_TRACE(bad.path.toStdString());
    // Reports and messages from the previous case are cleared, so each case counts only its own.
    failures.clear();
    notifier.messages.clear();
    player.setURL(good);
    ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.5; }, 20000));
    ASSERT_TRUE(waitFor([&] { return litShare(test::onScreen(video, video.rect())) > 0.25; }))
        << "the song before is on screen";
    // The rename runs only now, after the good clip has loaded, so the path was valid until just
    // before it is opened.
    if (bad.beforeOpening) bad.beforeOpening();

    // As the song list plays a row: the file, then its banner.
    player.setURL(bad.path);
    // The banner is asked for right after the file, in the order a song list plays a row; the
    // checks below expect no banner to appear.
    host.showSongBanner([] { return BannerSongs{{QStringLiteral("6"), QStringLiteral("Corrupt Song")}, {}}; });
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); })) << "no failure reported";
    EXPECT_TRUE(failures.first().startsWith(bad.path + QStringLiteral(" | "))) << failures.first().toStdString();
    EXPECT_TRUE(failures.first().contains(bad.reason)) << failures.first().toStdString();
    // Exactly one operator message is expected for each file that fails.
    ASSERT_EQ(notifier.messages.size(), 1);
    EXPECT_TRUE(notifier.messages.first().second.contains(QFileInfo(bad.path).fileName()))
        << notifier.messages.first().second.toStdString();

    // The screen must fall below 1 percent lit, so the picture of the song before is cleared
    // rather than left frozen.
    EXPECT_TRUE(waitFor([&] { return litShare(test::onScreen(video, video.rect())) < 0.01; }))
        << "the picture of the song before is still on screen";
    // A short wait lets any late banner or overlay show up before the checks below.
    settle(300);
    EXPECT_TRUE(player.overlayEvents().isEmpty()) << "a banner for a song that never started";
    EXPECT_TRUE(window->WindowsMediaPlayer1->songBanner().text().isEmpty());
    EXPECT_FALSE(player.hasMedia());
    EXPECT_EQ(player.currentURL(), bad.path) << "the name stays current, as with any file that will not play";
    EXPECT_TRUE(host.nowPlaying().url.isEmpty()) << "the console names a song that never started";
  }
  // failures was cleared at the start of the last case, so this checks that the last bad file was
  // reported once, not twice.
  EXPECT_EQ(failures.size(), 1) << "one report per failure";
}

}  // namespace
}  // namespace melvora
