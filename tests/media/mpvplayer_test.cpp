// The libmpv media component on real generated clips, without a window:
// the operations the main window relies on, releasing files, unplayable
// and stuck input, and the channel choice proven on the decoded sound.
#include "common/pathcodec.h"
#include "media/mpvplayer.h"
#include "tests/support/quietplayer.h"
#include "tests/support/engines.h"
#include "tests/support/wait.h"
#include "tests/support/testmedia.h"
#include "tests/support/wavsound.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace melvora {
namespace {

using test::ClipRecipe;
using test::processHolds;
using test::settle;
using test::sharedClip;
using test::waitFor;


QString clip(double seconds, const QString& extension = QStringLiteral("avi")) {
  ClipRecipe spec;
  spec.seconds = seconds;
  spec.extension = extension;
  const QString path = sharedClip(spec);
  EXPECT_FALSE(path.isEmpty()) << "ffmpeg could not make the test clip";
  return path;
}

TEST(MpvPlayer, PlaysPausesResumesAndStopsLikeTheMainWindowExpects) {
  MpvPlayer player(test::quietPlayer(test::Picture::None));
  ASSERT_TRUE(player.isValid());
  player.setURL(clip(4.0));
  player.play();
  EXPECT_TRUE(player.isLoading());
  // The length is known as soon as libmpv has loaded the file.
  ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
  const std::optional<double> length = player.duration();
  EXPECT_NEAR(*length, 4.0, 0.15);

  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.6; }));

  player.pause();
  player.pause();  // not a toggle: still paused
  const double held = player.currentPosition();
  settle(400);
  EXPECT_NEAR(player.currentPosition(), held, 0.05);
  EXPECT_TRUE(player.isPaused());

  player.play();
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > held + 0.3; }));

  player.stop();
  EXPECT_LT(player.currentPosition(), 0.05) << "stop rewinds at once";
  ASSERT_TRUE(player.duration().has_value()) << "stop keeps the media current";
  EXPECT_NEAR(*player.duration(), 4.0, 0.15);
  settle(300);
  EXPECT_LT(player.currentPosition(), 0.05) << "stopped, not playing";

  player.play();
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.2; }));
  EXPECT_LT(player.currentPosition(), 1.5) << "play after stop starts from the beginning";
}

TEST(MpvPlayer, KnowsTheLengthRightAfterOpeningEachVideoFormat) {
  MpvPlayer player(test::quietPlayer(test::Picture::None));
  for (const QString& extension : {QStringLiteral("avi"), QStringLiteral("mpg"), QStringLiteral("mpeg"),
                                  QStringLiteral("dat"), QStringLiteral("mp4")}) {
    SCOPED_TRACE(extension.toStdString());
    player.setURL(clip(2.5, extension));
    player.play();
    EXPECT_FALSE(player.duration().has_value()) << "nothing stale from the file before";
    ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
    const std::optional<double> length = player.duration();
    EXPECT_NEAR(*length, 2.5, 0.2);
    EXPECT_LT(player.currentPosition(), 0.5);
  }
}

TEST(MpvPlayer, OpeningAnotherSongReplacesTheFirstAndStartsItEvenWhenPaused) {
  MpvPlayer player(test::quietPlayer(test::Picture::None));
  player.setURL(clip(2.0));
  player.pause();
  player.setURL(clip(5.0));
  EXPECT_FALSE(player.duration().has_value()) << "the first song's length is gone at once";
  // The first length known is the new song's, never the old one's.
  ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
  EXPECT_NEAR(*player.duration(), 5.0, 0.15);
  EXPECT_FALSE(player.isPaused());
  EXPECT_TRUE(waitFor([&] { return player.currentPosition() > 0.3; }));
}

TEST(MpvPlayer, PlayAfterTheEndStartsTheSongOver) {
  MpvPlayer player(test::quietPlayer(test::Picture::None));
  player.setURL(clip(1.0));
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.85; }));
  settle(300);
  ASSERT_TRUE(player.duration().has_value()) << "a finished song stays current";
  player.play();
  EXPECT_LT(player.currentPosition(), 0.3);
}

TEST(MpvPlayer, ClosingReleasesTheFileAndTheMedia) {
  struct Case {
    const char* name;
    void (*release)(MpvPlayer&);
  };
  const Case cases[] = {
      {"close", [](MpvPlayer& p) { p.close(); }},
      {"empty URL", [](MpvPlayer& p) { p.setURL(QString()); }},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("song.avi"));
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(clip(3.0), path));
    MpvPlayer player(test::quietPlayer(test::Picture::None));
    player.setURL(path);
    ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.2; }));
    ASSERT_TRUE(processHolds(path)) << "the check itself must see an open file";

    c.release(player);
    EXPECT_FALSE(player.duration().has_value()) << "no media the moment close returns";
    EXPECT_TRUE(waitFor([&] { return !processHolds(path); }, 3000)) << "the file is let go soon after";
    EXPECT_EQ(player.currentPosition(), 0.0);
    player.play();  // nothing to play: stays without media
    EXPECT_FALSE(player.duration().has_value());
    // The renamer works on the file right after.
    EXPECT_TRUE(QFile::rename(path, dir.filePath(QStringLiteral("001 song.avi"))));
    QFile::remove(dir.filePath(QStringLiteral("001 song.avi")));
  }
}

TEST(MpvPlayer, UnplayableInputPlaysNothingAndShowsNothing) {
  QTemporaryDir dir;
  const QString text = dir.filePath(QStringLiteral("notes.avi"));
  {
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Table 12: two songs after the break.\nThis is not a video.\n");
  }
  const QString empty = dir.filePath(QStringLiteral("empty.mpg"));
  {
    QFile file(empty);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString missing = dir.filePath(QStringLiteral("gone.avi"));

  MpvPlayer player(test::quietPlayer(test::Picture::None));
  const qsizetype widgetsBefore = QApplication::topLevelWidgets().size();
  const qsizetype windowsBefore = QGuiApplication::topLevelWindows().size();
  for (const QString& path : {text, empty, missing}) {
    SCOPED_TRACE(path.toStdString());
    player.setURL(path);
    player.play();
    ASSERT_TRUE(waitFor([&] { return !player.isLoading(); })) << "libmpv gives up on it";
    EXPECT_FALSE(player.duration().has_value());
    EXPECT_EQ(player.currentPosition(), 0.0);
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    player.pause();
    EXPECT_FALSE(processHolds(path));
  }
  settle(300);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), widgetsBefore);
  EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windowsBefore);

  // The component is still good for the next song.
  player.setURL(clip(2.0));
  ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
  EXPECT_NEAR(*player.duration(), 2.0, 0.15);
}

TEST(MpvPlayer, AFileThatNeverDeliversDataKeepsEveryCallPromptAndCanBeLeft) {
  // A FIFO nobody writes to: libmpv waits for its first byte for ever, as
  // it would on a stuck network share.
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("stuck.avi"));
  ASSERT_EQ(mkfifo(pathToBytes(fifo).constData(), 0600), 0);

  MpvPlayer player(test::quietPlayer(test::Picture::None));
  player.setURL(fifo);
  player.play();
  ASSERT_TRUE(waitFor([&] { return processHolds(fifo); })) << "libmpv is reading it";
  settle(500);
  // Every read answers from what libmpv reported: nothing yet.
  EXPECT_TRUE(player.isLoading());
  EXPECT_FALSE(player.hasMedia());
  EXPECT_FALSE(player.duration().has_value());
  EXPECT_EQ(player.currentPosition(), 0.0);
  player.stop();
  player.pause();
  player.play();
  player.setBalance(100);
  EXPECT_FALSE(player.duration().has_value());

  // Closing lets go of it, and the next song plays as usual.
  player.close();
  EXPECT_FALSE(player.isLoading());
  EXPECT_TRUE(waitFor([&] { return !processHolds(fifo); }, 3000));
  player.setURL(clip(2.0));
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.3; }));
  EXPECT_NEAR(player.duration().value_or(0.0), 2.0, 0.15);

  // Opening the stuck file over a playing song stops the song's clock.
  player.setURL(fifo);
  EXPECT_EQ(player.currentPosition(), 0.0);
  settle(500);
  EXPECT_EQ(player.currentPosition(), 0.0);
  EXPECT_FALSE(player.duration().has_value());
}

TEST(MpvPlayer, WithoutMediaEveryOperationIsHarmless) {
  MpvPlayer player(test::quietPlayer(test::Picture::None));
  EXPECT_FALSE(player.duration().has_value());
  EXPECT_EQ(player.currentPosition(), 0.0);
  player.play();
  player.pause();
  player.stop();
  player.setBalance(-100);
  player.close();
  EXPECT_FALSE(player.duration().has_value());
  EXPECT_EQ(player.currentPosition(), 0.0);
}

// --- The channel choice, measured on the sound libmpv decoded -------------

TEST(MpvPlayer, BalanceSelectsTheRecordedChannelForBothSpeakers) {
  struct Case {
    int balance;
    int leftHears;   // the tone the left speaker must carry
    int rightHears;  // the tone the right speaker must carry
    bool whileOpen;  // pressed with the song already open, as an operator does
  };
  // The clip records 440 Hz on the left channel and 1000 Hz on the right.
  const Case cases[] = {{-100, 440, 440, false},
                        {100, 1000, 1000, false},
                        {0, 440, 1000, false},
                        {-100, 440, 440, true},
                        {100, 1000, 1000, true}};
  const QString source = clip(3.0);
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.balance);
    SCOPED_TRACE(c.whileOpen ? "while open" : "before opening");
    const QString wav = dir.filePath(QStringLiteral("out%1_%2.wav").arg(c.balance + 100).arg(c.whileOpen));
    {
      MpvPlayer::Options options;
      options.audioOutput = QStringLiteral("pcm");
      options.audioFile = wav;
      options.videoOutput = QStringLiteral("null");
      options.extra = {{QStringLiteral("audio-format"), QStringLiteral("s16")},
                       {QStringLiteral("audio-channels"), QStringLiteral("stereo")}};
      MpvPlayer player(options);
      if (c.whileOpen) {
        // The pcm output runs faster than real time, so hold the song
        // until the channel is chosen.
        player.setURL(source);
        player.pause();
        ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
        player.setBalance(c.balance);
        player.play();
      } else {
        player.setBalance(c.balance);
        player.setURL(source);
      }
      ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
      const std::optional<double> length = player.duration();
      ASSERT_TRUE(waitFor([&] { return player.currentPosition() >= *length - 0.2; }, 20000));
    }  // ending the player's engine finishes the wav file
    ASSERT_TRUE(waitForMpvEngines(10000));
    const test::Stereo sound = test::readWav(wav);
    ASSERT_GT(sound.rate, 0) << "no 16-bit stereo wav written";
    // Half a second well inside the song, clear of its start and end. When
    // the channel is chosen while the song is open, the sound the output had
    // already taken (the pcm output takes it faster than real time) keeps
    // both channels, so the stretch is measured late in the song.
    const size_t rate = static_cast<size_t>(sound.rate);
    const size_t count = rate / 2;
    ASSERT_GE(sound.left.size(), 2 * rate);
    const size_t from = c.whileOpen ? sound.left.size() - rate : rate / 2;

    const std::vector<double>* speakers[] = {&sound.left, &sound.right};
    const int wanted[] = {c.leftHears, c.rightHears};
    for (int s = 0; s < 2; ++s) {
      SCOPED_TRACE(s == 0 ? "left speaker" : "right speaker");
      const int unwanted = wanted[s] == 440 ? 1000 : 440;
      const double present = test::toneLevel(*speakers[s], from, count, sound.rate, wanted[s]);
      const double absent = test::toneLevel(*speakers[s], from, count, sound.rate, unwanted);
      EXPECT_GT(present, 0.003) << "the chosen channel must be heard";
      EXPECT_LT(absent, present / 30.0) << "the other channel must be gone";
    }
  }
}

}  // namespace
}  // namespace melvora
