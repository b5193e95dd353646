// The real interpreter driving libmpv, through the movie class, on clips
// made by ffmpeg at test time (run under Xvfb).
#include "widgets/moviefailurebox.h"
#include "movie/moviemodule.h"
#include "movie/mcierrors.h"
#include "media/moviewindow.h"
#include "media/mpvmci.h"
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"
#include "tests/support/wavsound.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace melvora {
namespace {

using mci::Result;

// Cuts a reply at its first NUL character; with no NUL, indexOf gives -1 and QString::left returns
// the whole string, so replies without a terminator pass through unchanged.
QString trimmed(const QString& reply) { return reply.left(reply.indexOf(QChar(u'\0'))); }

// Each test gets a fresh MpvMci and a MovieModule bound to it; mci is declared before movie, so it
// is constructed first and the module's reference to it is valid from the start.
class MpvMciTest : public ::testing::Test {
 protected:
  // Null audio output keeps these tests silent; all other engine options stay at their defaults.
  static MpvMciOptions quiet() {
    MpvMciOptions options;
    options.audioOutput = QStringLiteral("null");
    return options;
  }
  // A 3-second avi at 25 fps, which the length and frame expectations below are built on; an empty
  // path means ffmpeg failed, and the test stops here.
  void SetUp() override {
    clip = test::sharedClip(test::ClipRecipe{QStringLiteral("avi"), 3.0});
    ASSERT_FALSE(clip.isEmpty());
  }
  // Sends with no reply buffer and a length of zero, returning only the numeric result code.
  std::uint32_t send(const std::string& text) { return mci.mciSendStringA(text.c_str(), nullptr, 0, 0); }
  // The zero-filled 128-byte buffer makes the returned string end at the reply's NUL, or be empty
  // when the device writes nothing; the result code goes to the caller only when asked for.
  std::string query(const std::string& text, std::uint32_t* result = nullptr) {
    char buffer[128] = {};
    const std::uint32_t r = mci.mciSendStringA(text.c_str(), buffer, sizeof buffer, 0);
    if (result != nullptr) *result = r;
    return buffer;
  }

  QString clip;
  MpvMci mci{quiet()};
  MovieModule movie{mci};
};

TEST_F(MpvMciTest, OpensPlaysPausesResumesSeeksAndCloses) {
  movie.FileName = clip;
  movie.openMovie();
  ASSERT_EQ(movie.Error, 0) << trimmed(movie.checkError()).toStdString();
  EXPECT_NEAR(movie.getLengthInMS(), 3000, 40);  // within a frame at 25 fps
  // 3.0 s at 25 fps gives 75 frames, allowed to be off by one.
  EXPECT_NEAR(movie.getLengthInFrames(), 75, 1);
  EXPECT_EQ(trimmed(movie.getTimeFormat()), QStringLiteral("frames"));
  EXPECT_EQ(trimmed(movie.getStatus()), QStringLiteral("Stopped"));

  movie.playMovie();
  EXPECT_EQ(movie.Error, 0);
  EXPECT_TRUE(movie.isMoviePlaying());
  EXPECT_EQ(trimmed(movie.getStatus()), QStringLiteral("Playing"));
  // Two waits: first for play to be well under way, then for the position to grow past a reading
  // taken once that is true, which proves the clock is running.
  ASSERT_TRUE(test::waitFor([&] { return movie.getPositionInMS() > 300; }));
  const std::int32_t before = movie.getPositionInMS();
  ASSERT_TRUE(test::waitFor([&] { return movie.getPositionInMS() > before; }));

  movie.pauseMovie();
  EXPECT_EQ(trimmed(movie.getStatus()), QStringLiteral("Paused"));
  EXPECT_FALSE(movie.isMoviePlaying());
  // Over 300 ms of settling a paused clip may drift by at most 40 ms, one frame at 25 fps.
  const std::int32_t paused = movie.getPositionInMS();
  test::settle(300);
  EXPECT_NEAR(movie.getPositionInMS(), paused, 40);

  movie.resumeMovie();
  EXPECT_TRUE(movie.isMoviePlaying());
  movie.stopMovie();
  EXPECT_EQ(trimmed(movie.getStatus()), QStringLiteral("Stopped"));

  // Stopped: an absolute position seeks without starting.
  movie.setPositionTo(2);
  EXPECT_EQ(movie.Error, 0);
  // The target reads back as exactly 2000 at once, and the wait below checks that the engine's own
  // position stays within a frame of it.
  EXPECT_EQ(movie.getPositionInMS(), 2000);
  EXPECT_EQ(movie.getFormatPosition(), QStringLiteral("0:02"));
  EXPECT_FALSE(movie.isMoviePlaying());
  ASSERT_TRUE(test::waitFor([&] { return std::abs(movie.getPositionInMS() - 2000) <= 40; }));

  // Restart plays again from the start, so the position is well under a second right after.
  movie.restartMovie();
  EXPECT_EQ(movie.Error, 0);
  EXPECT_TRUE(movie.isMoviePlaying());
  EXPECT_LT(movie.getPositionInMS(), 1000);

  movie.closeMovie();
  EXPECT_EQ(movie.Error, 0);
  // The query is made only for its side effect: on a closed device it sets Error instead of
  // answering.
  movie.getStatus();
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::DeviceNotOpen));
}

TEST_F(MpvMciTest, PlayingToTheEndStops) {
  // A 1-second clip lets the end be reached well inside the 8-second wait; at the end the position
  // is within 80 ms, two frames, of the length.
  const QString shortClip = test::sharedClip(test::ClipRecipe{QStringLiteral("avi"), 1.0});
  ASSERT_FALSE(shortClip.isEmpty());
  movie.FileName = shortClip;
  movie.openMovie();
  ASSERT_EQ(movie.Error, 0);
  movie.playMovie();
  ASSERT_TRUE(test::waitFor([&] { return !movie.isMoviePlaying(); }, 8000));
  EXPECT_EQ(trimmed(movie.getStatus()), QStringLiteral("Stopped"));
  EXPECT_NEAR(movie.getPositionInMS(), movie.getLengthInMS(), 80);
}

TEST_F(MpvMciTest, FailuresGiveCodesAndMessages) {
  movie.FileName = QStringLiteral("/nonexistent/no such movie.mpg");
  movie.openMovie();
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::FileNotFound));
  EXPECT_FALSE(movie.checkError().trimmed().isEmpty());
  EXPECT_TRUE(movie.checkError().startsWith(QStringLiteral("The file cannot be found.")));

  QTemporaryDir dir;
  const QString notMedia = dir.filePath(QStringLiteral("notes.mpg"));
  QFile file(notMedia);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("this is not a movie\n");
  file.close();
  movie.FileName = notMedia;
  movie.openMovie();
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::CannotPlayFile));

  // The raw result is put into Error so that checkError describes this failure rather than the one
  // before.
  movie.Error = static_cast<std::int32_t>(send("dance movie"));
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::UnknownCommand));
  EXPECT_TRUE(movie.checkError().startsWith(QStringLiteral("The command is not recognised.")));
  EXPECT_EQ(send("play movie"), mci::code(Result::DeviceNotOpen));
  // No CD drive is present, so the door command fails and its message names the drive.
  movie.setDoorOpen();
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::NoCdDrive));
  EXPECT_TRUE(movie.checkError().contains(QStringLiteral("CD audio drive")));
  EXPECT_EQ(send("open cdaudio"), mci::code(Result::NoCdDrive));

  // A second open without a fresh name carries doubled quotes: refused.
  movie.FileName = clip;
  movie.openMovie();
  ASSERT_EQ(movie.Error, 0);
  // openMovie writes the quoted name back into FileName (see the test of names with blanks), so a
  // second open with the same FileName quotes it twice.
  movie.openMovie();
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::BadQuotes));
  // The first open's "close movie" ran before, so nothing is open now.
  EXPECT_EQ(send("play movie"), mci::code(Result::DeviceNotOpen));
}

TEST_F(MpvMciTest, OpensNamesWithBlanksAndCharactersBeyondAscii) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("Ñandú karaoke – 01.avi"));
  ASSERT_TRUE(QFile::copy(clip, path));
  movie.FileName = path;
  movie.openMovie();
  ASSERT_EQ(movie.Error, 0) << trimmed(movie.checkError()).toStdString();
  // After opening, FileName holds the path wrapped in double quotes.
  EXPECT_EQ(movie.FileName, u'"' + path + u'"');
  EXPECT_NEAR(movie.getLengthInMS(), 3000, 40);
  movie.closeMovie();
}

TEST(MovieFailureBoxTest, ShowsAModalBoxTitledErrorWithOnlyOk) {
  // A QMessageBox needs a QApplication, not only a QCoreApplication.
  ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons;
  // The zero-delay timer fires inside the modal box's own event loop, records what the box shows
  // and accepts it, so the reporter call below returns instead of blocking.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    buttons = box->standardButtons();
    box->accept();
  });
  // Installed as the program installs it, as the default of every MovieModule.
  const MovieModule::FailureReporter before = MovieModule::defaultFailureReporter();
  // The previous default is saved and put back so later MovieModules keep their usual reporter.
  MovieModule::setDefaultFailureReporter(messageBoxFailureReporter());
  MovieModule::defaultFailureReporter()(QStringLiteral("Out of memory"));
  MovieModule::setDefaultFailureReporter(before);
  // The expected title begins with a blank.
  EXPECT_EQ(title, QStringLiteral(" Error"));
  EXPECT_EQ(text, QStringLiteral("Out of memory"));
  EXPECT_EQ(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST_F(MpvMciTest, RefusedCommandsChangeNothing) {
  movie.FileName = clip;
  movie.openMovie();
  ASSERT_EQ(movie.Error, 0);
  // The module's device is open under the alias movie, so MOVIE counts as in use: aliases match
  // regardless of case.
  EXPECT_EQ(send("open \"" + clip.toStdString() + "\" type mpegvideo alias MOVIE"), mci::code(Result::AliasInUse));
  EXPECT_EQ(send("open \"" + clip.toStdString() + "\" type waveaudio alias other"),
            mci::code(Result::UnsupportedDeviceType));
  // Volume runs up to 1000; 2000 is refused and the volume read back stays at 1000, as the refused
  // speed 0 leaves the rate at 1000.
  movie.setVolume(2000);
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::OutOfRange));
  EXPECT_EQ(movie.getVolume(), 1000);
  movie.setSpeed(0);
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::OutOfRange));
  EXPECT_EQ(movie.getRate(), 1000);
  // Targets before the start or past the end are the device's to refuse.
  movie.rewindByMS(500);
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::OutOfRange));
  EXPECT_FALSE(movie.isMoviePlaying());
  // A window of zero height is refused, as is one whose size reaches the largest int32 value.
  EXPECT_EQ(send("put movie window at 0 0 0 240"), mci::code(Result::OutOfRange));
  EXPECT_EQ(send("put movie window at 0 0 2147483647 2147483647"), mci::code(Result::OutOfRange));
  // The extremes of the number range, where a careless check overflows.
  for (const char* place : {"-2147483648 0 320 240", "0 -2147483648 320 240", "2147483647 0 320 240",
                            "-100001 0 320 240", "0 0 320 -2147483648"}) {
    SCOPED_TRACE(place);
    EXPECT_EQ(send(std::string("put movie window at ") + place), mci::code(Result::OutOfRange));
  }
  // One bad value refuses the whole command, so the frames format in it is not applied either.
  EXPECT_EQ(send("set movie time format frames speed 0"), mci::code(Result::OutOfRange));
  EXPECT_EQ(trimmed(movie.getTimeFormat()), QStringLiteral("milliseconds"));

  // Three characters and a NUL fit; the product name does not, so the call fails and leaves the
  // buffer as it was.
  char small[4] = {'x', 'x', 'x', 0};
  EXPECT_EQ(mci.mciSendStringA("info movie product", small, sizeof small, 0), mci::code(Result::ReplyTooLong));
  EXPECT_STREQ(small, "xxx");
}

TEST_F(MpvMciTest, StatusQueriesAndSettingsAnswerForTheClip) {
  movie.FileName = clip;
  movie.openMovie();
  ASSERT_EQ(movie.Error, 0);
  std::int32_t width = -1, height = -1;
  movie.extractDefaultMovieSize(width, height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  // The nominal rate is given in thousandths of a frame per second: 25 fps reads as 25000.
  EXPECT_EQ(movie.getNominalFrameRate(), 25000);
  EXPECT_EQ(movie.getFramePerSecRate(), 25);
  EXPECT_EQ(trimmed(movie.checkDeviceReady()), QStringLiteral("true"));
  EXPECT_FALSE(trimmed(movie.getDeviceName()).isEmpty());
  EXPECT_FALSE(trimmed(movie.getDeviceVersion()).isEmpty());
  EXPECT_DOUBLE_EQ(movie.getBitsPerPixel(), 24.0);
  EXPECT_EQ(trimmed(movie.getMovieInput()), QStringLiteral("file"));

  // Setting the left channel leaves the right at full volume, 1000.
  movie.setLeftVolume(500);
  EXPECT_EQ(movie.Error, 0);
  EXPECT_EQ(movie.getLeftVolume(), 500);
  EXPECT_EQ(movie.getRightVolume(), 1000);
  movie.setVolume(250);
  EXPECT_EQ(movie.getVolume(), 250);
  movie.setSpeed(2000);
  EXPECT_EQ(movie.getRate(), 2000);

  // Audio reads on while any channel is on: left off leaves the right on, all off reads off, and
  // right on turns it back on.
  EXPECT_EQ(trimmed(movie.getAudioStatus()), QStringLiteral("on"));
  movie.setLeftOff();
  EXPECT_EQ(trimmed(movie.getAudioStatus()), QStringLiteral("on"));
  movie.setAudioOff();
  EXPECT_EQ(trimmed(movie.getAudioStatus()), QStringLiteral("off"));
  movie.setRightOn();
  EXPECT_EQ(trimmed(movie.getAudioStatus()), QStringLiteral("on"));

  movie.setVideoOff();
  EXPECT_EQ(movie.Error, 0);
  EXPECT_EQ(trimmed(movie.getVideoStatus()), QStringLiteral("off"));
  movie.setVideoOn();
  EXPECT_EQ(trimmed(movie.getVideoStatus()), QStringLiteral("on"));

  // Frames: a step of 5 from frame 10 lands on frame 15, paused.
  movie.setSpeed(1000);
  // The time format is set through the raw interface so the seek and step below count in frames.
  EXPECT_EQ(mci.mciSendStringA("set movie time format frames", nullptr, 0, 0), 0u);
  EXPECT_EQ(send("seek movie to 10 wait"), 0u);
  // Stepping from frame 10 by 5 lands on frame 15 and leaves the device paused.
  movie.stepFrames(5);
  EXPECT_EQ(movie.Error, 0);
  EXPECT_EQ(movie.getPositionInFrames(), 15);
  EXPECT_EQ(trimmed(movie.getStatus()), QStringLiteral("Paused"));
  // Moving forward by frames, unlike stepping, leaves the movie playing.
  movie.forwardByFrames(10);
  EXPECT_EQ(movie.Error, 0);
  EXPECT_TRUE(movie.isMoviePlaying());
  movie.closeMovie();
}

TEST_F(MpvMciTest, OwnWindowShowsFramesAndFollowsPlacement) {
  movie.FileName = clip;
  movie.openMovie();
  ASSERT_EQ(movie.Error, 0);
  // With no parent handle, the device makes its own top-level MovieWindow, hidden until play.
  auto* window = dynamic_cast<MovieWindow*>(mci.movieWindow(QStringLiteral("movie")));
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  EXPECT_FALSE(window->isVisible());
  // The first picture is there before anything plays.
  ASSERT_TRUE(test::waitFor([&] { return !window->frame().isNull(); }));
  const QImage frame = window->frame();
  EXPECT_EQ(frame.size(), QSize(320, 240));
  // Samples every 16th pixel each way: 20 by 15 gives 300 samples, of which more than 50 must be
  // brighter than lightness 40.
  int lit = 0;
  for (int y = 0; y < frame.height(); y += 16)
    for (int x = 0; x < frame.width(); x += 16) lit += frame.pixelColor(x, y).lightness() > 40 ? 1 : 0;
  EXPECT_GT(lit, 50);  // the test picture, not a black surface
  movie.playMovie();
  EXPECT_TRUE(window->isVisible());

  // The window takes the size asked for, but the current size is reported with a 0 0 origin, not
  // the 10 20 passed in.
  movie.sizeLocateMovie(10, 20, 160, 120);
  EXPECT_EQ(movie.Error, 0);
  EXPECT_EQ(window->size(), QSize(160, 120));
  EXPECT_EQ(trimmed(movie.getCurrentSize()), QStringLiteral("0 0 160 120"));
  movie.restoreSizeDefault();
  EXPECT_EQ(window->size(), QSize(320, 240));

  movie.playFullScreen();
  EXPECT_EQ(movie.Error, 0);
  EXPECT_TRUE(window->isFullScreen());
  movie.restoreMovie();
  EXPECT_FALSE(window->isFullScreen());

  movie.hideMovie();
  EXPECT_FALSE(window->isVisible());
  // A movie hidden on purpose stays hidden when it plays.
  movie.playMovie();
  EXPECT_FALSE(window->isVisible());
  movie.showMovie();
  EXPECT_TRUE(window->isVisible());
  movie.minimizeMovie();
  EXPECT_EQ(movie.Error, 0);
  movie.restoreMovie();
  EXPECT_EQ(movie.Error, 0);
  movie.closeMovie();
  // Closing the device removes its window, so none is found under its alias.
  EXPECT_EQ(mci.movieWindow(QStringLiteral("movie")), nullptr);
}

TEST_F(MpvMciTest, ParentWindowHoldsTheMovieAsAChild) {
  QWidget parent;
  parent.resize(400, 300);
  parent.show();
  // The parent's native window id, narrowed to the 32-bit handle the module passes on.
  const auto handle = static_cast<std::int32_t>(parent.winId());
  movie.FileName = clip;
  movie.openMovieWindow(handle, QStringLiteral("child"));
  ASSERT_EQ(movie.Error, 0) << trimmed(movie.checkError()).toStdString();
  QWidget* window = mci.movieWindow(QStringLiteral("movie"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->parentWidget(), &parent);
  EXPECT_FALSE(window->isWindow());
  movie.playMovie();
  EXPECT_TRUE(window->isVisible());
  movie.closeMovie();

  movie.FileName = clip;
  // A handle that matches no window is refused with its own code.
  movie.openMovieWindow(424242, QStringLiteral("child"));
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::WindowNotFound));
}

TEST_F(MpvMciTest, AParentClosedUnderTheMovieLeavesAPlayableDeviceWithoutWindow) {
  auto parent = std::make_unique<QWidget>();
  parent->show();
  movie.FileName = clip;
  movie.openMovieWindow(static_cast<std::int32_t>(parent->winId()), QStringLiteral("child"));
  ASSERT_EQ(movie.Error, 0);
  // Destroying the parent takes the child movie window with it; the device stays open.
  parent.reset();
  EXPECT_EQ(mci.movieWindow(QStringLiteral("movie")), nullptr);
  // Placement needs a window, so without one it is unsupported, yet playing still succeeds.
  movie.sizeLocateMovie(0, 0, 100, 100);
  EXPECT_EQ(static_cast<std::uint32_t>(movie.Error), mci::code(Result::UnsupportedFunction));
  movie.playMovie();
  EXPECT_EQ(movie.Error, 0);
  EXPECT_TRUE(movie.isMoviePlaying());
  test::settle(200);
  movie.closeMovie();
  EXPECT_EQ(movie.Error, 0);
}

TEST_F(MpvMciTest, CloseAllEndsDevicesOpenedUnderOtherNames) {
  // A second device opened directly, under its own alias, beside the module's.
  ASSERT_EQ(send("open \"" + clip.toStdString() + "\" type mpegvideo alias other"), 0u);
  movie.FileName = clip;
  movie.openMovie();
  ASSERT_EQ(movie.Error, 0);
  EXPECT_EQ(query("status other mode"), "stopped");
  // The module's close also ends the other device; close all afterwards, with nothing open, still
  // succeeds.
  movie.closeMovie();
  std::uint32_t result = 0;
  query("status other mode", &result);
  EXPECT_EQ(result, mci::code(Result::DeviceNotOpen));
  EXPECT_EQ(send("close all"), 0u);
}

// Each speaker carries its own recorded channel at the level the commands
// set, measured on the sound libmpv decoded.
TEST(MpvMciSound, ChannelCommandsSetEachSpeakersLevel) {
  // The expected level of each speaker, as a fraction of what it carries with no channel command.
  struct Case {
    const char* command;  // "" leaves both channels as recorded
    double leftGain;
    double rightGain;
  };
  // The empty command must stay first: its run records the reference levels that the later cases
  // are divided by.
  const Case cases[] = {{"", 1.0, 1.0},
                        {"set m audio left off", 0.0, 1.0},
                        {"setaudio m right volume to 0", 1.0, 0.0},
                        {"setaudio m left volume to 500", 0.5, 1.0}};
  // The clip records 440 Hz on the left channel and 1000 Hz on the right.
  const QString clip = test::sharedClip(test::ClipRecipe{QStringLiteral("avi"), 3.0});
  ASSERT_FALSE(clip.isEmpty());
  QTemporaryDir dir;
  double asRecorded[2] = {0.0, 0.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The case's index in the array (0 to 3) names its wav file.
    const QString wav = dir.filePath(QStringLiteral("out%1.wav").arg(&c - cases));
    {
      MpvMciOptions options;
      options.audioOutput = QStringLiteral("pcm");
      options.audioFile = wav;
      // 16-bit stereo, so readWav can read back what the pcm output wrote.
      options.extra = {{QStringLiteral("audio-format"), QStringLiteral("s16")},
                       {QStringLiteral("audio-channels"), QStringLiteral("stereo")}};
      MpvMci mci(options);
      const auto send = [&](const std::string& text) { return mci.mciSendStringA(text.c_str(), nullptr, 0, 0); };
      ASSERT_EQ(send("open \"" + clip.toStdString() + "\" type mpegvideo alias m"), 0u);
      // Only the first case sends no channel command.
      if (*c.command != '\0') {
        ASSERT_EQ(send(c.command), 0u);
      }
      ASSERT_EQ(send("play m"), 0u);
      // The pcm output runs faster than real time.
      ASSERT_TRUE(test::waitFor(
          [&] {
            char mode[32] = {};
            mci.mciSendStringA("status m mode", mode, sizeof mode, 0);
            return std::string(mode) == "stopped";
          },
          20000));
      ASSERT_EQ(send("close m"), 0u);  // ends the engine, which finishes the wav file
    }
    const test::Stereo sound = test::readWav(wav);
    ASSERT_GT(sound.rate, 0) << "no 16-bit stereo wav written";
    const size_t rate = static_cast<size_t>(sound.rate);
    // At least 2.5 seconds of samples, enough for the stretch measured below.
    ASSERT_GE(sound.left.size(), 5 * rate / 2);
    const std::vector<double>* speakers[] = {&sound.left, &sound.right};
    const int own[] = {440, 1000};
    const double gains[] = {c.leftGain, c.rightGain};
    // Late in the clip: on a busy machine the pcm output may have taken the
    // first moments before the filter was in place.
    const size_t from = 2 * rate;
    for (int s = 0; s < 2; ++s) {
      SCOPED_TRACE(s == 0 ? "left speaker" : "right speaker");
      // Each speaker is measured for its own channel's tone and for the other channel's tone.
      const double level = test::toneLevel(*speakers[s], from, rate / 2, sound.rate, own[s]);
      const double other = test::toneLevel(*speakers[s], from, rate / 2, sound.rate, own[1 - s]);
      // In the first case, the level heard is stored as that speaker's reference and must be
      // clearly audible.
      if (&c == cases) {
        asRecorded[s] = level;
        ASSERT_GT(level, 0.003) << "the recorded channel must be heard";
      }
      // For example, left volume 500 must give a left level about half the reference, within 0.05.
      EXPECT_NEAR(level / asRecorded[s], gains[s], 0.05);
      // The other channel's tone must stay below a thirtieth of this speaker's reference level.
      EXPECT_LT(other, asRecorded[s] / 30.0) << "the other channel must not reach this speaker";
    }
  }
}

}  // namespace
}  // namespace melvora
