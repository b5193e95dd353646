// The break music's engine as the room hears it, recorded from a sound
// server of the test's own (paced in real time, as a room is): the fades
// have the lengths set, a change of track keeps the level, the music is
// silent once faded out and the engine pauses, and the next break goes on
// with the same track where it stopped.
#include "media/breakmusicplayer.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/nullsink.h"
#include "tests/support/wait.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace melvora {
namespace {

using test::waitFor;

constexpr int kRate = 48000;

// The level in windows of `windowMs`, as RMS.
std::vector<double> envelope(const std::vector<double>& sound, int windowMs) {
  std::vector<double> out;
  const std::size_t window = std::size_t(kRate) * std::size_t(windowMs) / 1000;
  for (std::size_t at = 0; window > 0 && at + window <= sound.size(); at += window) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) sum += sound[i] * sound[i];
    out.push_back(std::sqrt(sum / double(window)));
  }
  return out;
}

// The part of a ramp's time after which it has gone `share` of its way.
double timeShareToReach(double share) {
  double done = 0;
  while (done < 1 && rampShape(done) < share) done += 0.001;
  return done;
}

TEST(BreakMusicSound, FadesAsSetKeepsItsLevelAcrossTracksPausesSilentAndResumes) {
  QTemporaryDir dir;
  // The first track ends during the break, after the fade in.
  const QString first = test::makeTone(dir.path(), QStringLiteral("first"), 440, 3.0);
  const QString second = test::makeTone(dir.path(), QStringLiteral("second"), 660, 120.0);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  test::NullSink room(dir.path(), kRate);
  ASSERT_TRUE(room.ok()) << "a sound server of the test's own";
  ASSERT_TRUE(room.startRecording());
  constexpr double kFadeIn = 1.5;
  constexpr double kFadeOut = 0.5;
  {
    BreakMusicPlayer::Options options;
    options.audioOutput = QStringLiteral("pulse");
    BreakMusicPlayer player(options);
    ASSERT_TRUE(player.isValid());
    QSignalSpy faded(&player, &BreakMusicPlayer::faded);
    QSignalSpy started(&player, &BreakMusicPlayer::trackStarted);
    player.setTracks({first.toUtf8(), second.toUtf8()});
    player.setVolume(100);
    player.fadeIn(kFadeIn);
    ASSERT_TRUE(waitFor([&] { return player.trackIndex() == 1 && player.position() > 1.0; }))
        << "the music plays on into the second track";
    EXPECT_EQ(started.count(), 2);
    player.fadeOut(kFadeOut);
    ASSERT_TRUE(waitFor([&] { return faded.count() == 1; })) << "paused once faded out";
    EXPECT_TRUE(player.isPaused());
    const int index = player.trackIndex();
    EXPECT_EQ(index, 1);
    // The engine's last report of its time may come a moment after it paused.
    test::settle(500);
    const double pausedAt = player.position();
    test::settle(300);
    EXPECT_NEAR(player.position(), pausedAt, 0.05) << "it stays where it paused";

    // The next break: the same track, on from where it was, faded in whole.
    player.fadeIn(kFadeIn);
    ASSERT_TRUE(waitFor([&] { return player.position() > pausedAt + kFadeIn + 1.0; }));
    EXPECT_EQ(player.trackIndex(), index);
    EXPECT_EQ(started.count(), 2) << "no track opened anew";
  }
  ASSERT_TRUE(waitForMpvEngines(10000));
  room.stopRecording();

  constexpr int kWindowMs = 50;
  const std::vector<double> level = envelope(room.recording(), kWindowMs);
  ASSERT_FALSE(level.empty());
  const double full = *std::max_element(level.begin(), level.end());
  ASSERT_GT(full, 0.05);
  const auto seconds = [&](std::size_t windows) { return double(windows) * kWindowMs / 1000.0; };
  const auto firstFrom = [&](std::size_t from, auto test) {
    for (std::size_t i = from; i < level.size(); ++i)
      if (test(level[i])) return i;
    return level.size();
  };
  const auto quiet = [&](double l) { return l < 0.02 * full; };

  // Fade in: from the first sound to 90 % of the full level, as the ramp's
  // curve has it over the time set.
  const std::size_t start = firstFrom(0, [&](double l) { return !quiet(l); });
  const std::size_t risen = firstFrom(start, [&](double l) { return l >= 0.9 * full; });
  ASSERT_LT(risen, level.size());
  EXPECT_NEAR(seconds(risen - start), (timeShareToReach(0.9) - timeShareToReach(0.02)) * kFadeIn, 0.15)
      << "fade in";

  // The pause: the first half second of quiet after that.
  std::size_t silent = risen;
  while (silent + 10 <= level.size() && !std::all_of(level.begin() + long(silent), level.begin() + long(silent + 10), quiet))
    ++silent;
  ASSERT_LT(silent + 10, level.size()) << "the music paused";
  // Fade out: from the last full window to silence, as the curve has it.
  std::size_t falling = silent;
  while (falling > risen && level[falling - 1] < 0.9 * full) --falling;
  EXPECT_NEAR(seconds(silent - falling), (timeShareToReach(0.98) - timeShareToReach(0.1)) * kFadeOut, 0.15)
      << "fade out";

  // Between the two fades, the change of track may leave a moment between
  // the files, never a dip and a fade in again.
  const auto dipped = std::count_if(level.begin() + long(risen), level.begin() + long(falling),
                                    [&](double l) { return l < 0.5 * full; });
  EXPECT_LE(dipped, 3) << "windows of 50 ms below half the level between the fades";

  // Silent until the next break fades in again.
  const std::size_t again = firstFrom(silent, [&](double l) { return !quiet(l); });
  ASSERT_LT(again, level.size()) << "the music came back";
}

// After a restart the music starts where it was (the track and how far into
// it), and from there on each next track waits in the engine behind the one
// playing, measured and all: the change of track is heard without silence.
TEST(BreakMusicSound, ARestoredStartGoesOnWhereItWasAndChangesTrackWithoutSilence) {
  QTemporaryDir dir;
  QList<QByteArray> tracks;
  const int tones[] = {330, 440, 550, 660};
  for (int i = 0; i < 4; ++i) {
    const QString track = test::makeTone(dir.path(), QStringLiteral("t%1").arg(i), tones[i], 3.0);
    ASSERT_FALSE(track.isEmpty());
    tracks.append(track.toUtf8());
  }
  test::NullSink room(dir.path(), kRate);
  ASSERT_TRUE(room.ok()) << "a sound server of the test's own";
  ASSERT_TRUE(room.startRecording());
  {
    BreakMusicPlayer::Options options;
    options.audioOutput = QStringLiteral("pulse");
    BreakMusicPlayer player(options);
    ASSERT_TRUE(player.isValid());
    // Measured tracks, each with a gain of its own, as after a restart.
    player.setGainFor([](const QByteArray& track) { return track.endsWith("t2.mp3") ? -3.0 : -1.0; });
    QSignalSpy started(&player, &BreakMusicPlayer::trackStarted);
    player.setTracks(tracks);
    player.startFrom(1, 1.5);
    player.setVolume(100);
    player.fadeIn(0.25);
    ASSERT_TRUE(waitFor([&] { return started.count() == 1; }));
    EXPECT_EQ(started.at(0).at(0).toInt(), 1) << "the track it was playing";
    ASSERT_TRUE(waitFor([&] { return player.position() > 1.5; }));
    EXPECT_LT(player.position(), 2.9) << "from where it was";
    EXPECT_TRUE(waitFor([&] { return player.queuedIndex() == 2; })) << "the next track waits in the engine";
    ASSERT_TRUE(waitFor([&] { return player.trackIndex() == 3 && player.position() > 1.0; }, 30000));
    QList<int> order;
    for (const QList<QVariant>& signal : started) order.append(signal.at(0).toInt());
    EXPECT_EQ(order, (QList<int>{1, 2, 3}));
  }
  ASSERT_TRUE(waitForMpvEngines(10000));
  room.stopRecording();

  // From the first sound to the last: no stretch of silence as long as the
  // gaps the engine left when it went idle between tracks (0.23 to over a
  // second, seen here; none now); the limit leaves room for a busy
  // machine's underruns (up to 90 ms seen).
  constexpr int kWindowMs = 10;
  const std::vector<double> level = envelope(room.recording(), kWindowMs);
  ASSERT_FALSE(level.empty());
  const double full = *std::max_element(level.begin(), level.end());
  ASSERT_GT(full, 0.05);
  const auto quiet = [&](double l) { return l < 0.05 * full; };
  std::size_t first = 0;
  while (first < level.size() && quiet(level[first])) ++first;
  std::size_t last = level.size();
  while (last > first && quiet(level[last - 1])) --last;
  std::size_t longest = 0;
  for (std::size_t i = first, run = 0; i < last; ++i) {
    run = quiet(level[i]) ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LE(longest * kWindowMs, 200u) << "the longest silence between the first sound and the last, in ms";
  std::printf("longest silence: %zu ms over %.1f s\n", longest * kWindowMs, double(last - first) * kWindowMs / 1000.0);
}

TEST(BreakMusicSound, TracksThatDoNotPlayArePassedOver) {
  QTemporaryDir dir;
  const QString good = test::makeTone(dir.path(), QStringLiteral("good"), 440, 30.0);
  ASSERT_FALSE(good.isEmpty());
  BreakMusicPlayer::Options options;
  options.audioOutput = QStringLiteral("null");
  BreakMusicPlayer player(options);
  QSignalSpy started(&player, &BreakMusicPlayer::trackStarted);
  player.setTracks({dir.filePath(QStringLiteral("missing.mp3")).toUtf8(), good.toUtf8()});
  player.fadeIn(0.25);
  ASSERT_TRUE(waitFor([&] { return started.count() > 0; }));
  EXPECT_EQ(player.trackIndex(), 1);

  // None plays: the music stops instead of trying for ever, and says so.
  QSignalSpy nonePlayed(&player, &BreakMusicPlayer::noneCouldPlay);
  player.setTracks({dir.filePath(QStringLiteral("a.mp3")).toUtf8(), dir.filePath(QStringLiteral("b.mp3")).toUtf8()});
  player.fadeIn(0.25);
  EXPECT_TRUE(waitFor([&] { return player.trackIndex() == -1; }));
  EXPECT_TRUE(waitFor([&] { return nonePlayed.count() == 1; }));
}

}  // namespace
}  // namespace melvora
