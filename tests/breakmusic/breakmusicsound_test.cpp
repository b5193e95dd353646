// The break music's engine heard through the decoded sound (audio output
// "pcm"): the fades have the lengths set, the music is silent once faded
// out and the engine pauses, and the next break goes on with the same
// track where it stopped.
#include "media/breakmusicplayer.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/wait.h"
#include "tests/support/wavsound.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace melvora {
namespace {

using test::waitFor;

constexpr int kRate = 44100;

// Raw 16-bit stereo samples at kRate.
test::Stereo readRaw(const QString& path) {
  test::Stereo sound;
  sound.rate = kRate;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return sound;
  const QByteArray bytes = file.readAll();
  const auto sample = [&](qsizetype at) {
    return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                     (static_cast<unsigned char>(bytes[at + 1]) << 8)) / 32768.0;
  };
  for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4) {
    sound.left.push_back(sample(at));
    sound.right.push_back(sample(at + 2));
  }
  return sound;
}

// The level of the left channel in windows of `windowMs`, as RMS.
std::vector<double> envelope(const test::Stereo& sound, int windowMs) {
  std::vector<double> out;
  const std::size_t window = std::size_t(sound.rate) * std::size_t(windowMs) / 1000;
  for (std::size_t at = 0; window > 0 && at + window <= sound.left.size(); at += window) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) sum += sound.left[i] * sound.left[i];
    out.push_back(std::sqrt(sum / double(window)));
  }
  return out;
}

TEST(BreakMusicSound, FadesAsSetPausesSilentAndResumesTheSameTrack) {
  QTemporaryDir dir;
  // Long enough that the output, faster than real time, stays in the first.
  const QString first = test::makeTone(dir.path(), QStringLiteral("first"), 440, 400.0);
  const QString second = test::makeTone(dir.path(), QStringLiteral("second"), 660, 5.0);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  const QString wav = dir.filePath(QStringLiteral("break.raw"));
  constexpr double kFadeIn = 1.5;
  constexpr double kFadeOut = 0.5;
  int index = -1;
  double pausedAt = 0;
  {
    BreakMusicPlayer::Options options;
    options.audioOutput = QStringLiteral("pcm");
    options.audioFile = wav;
    // Raw samples appended: the engine may open its output anew when its
    // filters change, which would start a wav file over.
    options.extra = {{QStringLiteral("audio-format"), QStringLiteral("s16")},
                     {QStringLiteral("audio-channels"), QStringLiteral("stereo")},
                     {QStringLiteral("audio-samplerate"), QString::number(kRate)},
                     {QStringLiteral("ao-pcm-waveheader"), QStringLiteral("no")},
                     {QStringLiteral("ao-pcm-append"), QStringLiteral("yes")}};
    BreakMusicPlayer player(options);
    ASSERT_TRUE(player.isValid());
    QSignalSpy faded(&player, &BreakMusicPlayer::faded);
    player.setTracks({first.toUtf8(), second.toUtf8()});
    player.setVolume(100);
    player.fadeIn(kFadeIn);
    ASSERT_TRUE(waitFor([&] { return player.position() > kFadeIn + 1.0; })) << "the music plays";
    player.fadeOut(kFadeOut);
    ASSERT_TRUE(waitFor([&] { return faded.count() == 1; })) << "paused once faded out";
    EXPECT_TRUE(player.isPaused());
    index = player.trackIndex();
    EXPECT_EQ(index, 0);
    // The engine's last report of its time may come a moment after it paused.
    test::settle(500);
    pausedAt = player.position();
    test::settle(300);
    EXPECT_NEAR(player.position(), pausedAt, 0.05) << "it stays where it paused";

    // The next break: the same track, on from where it was, faded in whole.
    player.fadeIn(kFadeIn);
    ASSERT_TRUE(waitFor([&] { return player.position() > pausedAt + kFadeIn + 1.0; }));
    EXPECT_EQ(player.trackIndex(), index);
  }  // ending the engine finishes the wav file
  ASSERT_TRUE(waitForMpvEngines(10000));

  const test::Stereo sound = readRaw(wav);
  ASSERT_GT(sound.left.size(), 0u);
  constexpr int kWindowMs = 50;
  const std::vector<double> level = envelope(sound, kWindowMs);
  ASSERT_FALSE(level.empty());
  const double full = *std::max_element(level.begin(), level.end());
  ASSERT_GT(full, 0.05);
  const auto seconds = [&](std::size_t windows) { return double(windows) * kWindowMs / 1000.0; };
  const auto firstFrom = [&](std::size_t from, auto test) {
    for (std::size_t i = from; i < level.size(); ++i)
      if (test(level[i])) return i;
    return level.size();
  };

  // Fade in: from the first sound to 90 % of the full level takes 90 % of
  // the time set.
  const std::size_t start = firstFrom(0, [&](double l) { return l > 0.02 * full; });
  const std::size_t risen = firstFrom(start, [&](double l) { return l >= 0.9 * full; });
  ASSERT_LT(risen, level.size());
  EXPECT_NEAR(seconds(risen - start), 0.9 * kFadeIn, 0.15) << "fade in";

  // Fade out: from the last full window to silence takes the time set.
  const std::size_t falling = firstFrom(risen, [&](double l) { return l < 0.9 * full; });
  const std::size_t silent = firstFrom(falling, [&](double l) { return l < 0.02 * full; });
  ASSERT_LT(silent, level.size());
  EXPECT_NEAR(seconds(silent - falling), 0.9 * kFadeOut, 0.15) << "fade out";

  // Silent until the next break fades in again.
  const std::size_t again = firstFrom(silent, [&](double l) { return l > 0.02 * full; });
  ASSERT_LT(again, level.size()) << "the music came back";
  for (std::size_t i = silent; i < again; ++i) ASSERT_LT(level[i], 0.02 * full);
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

  // None plays: the music stops instead of trying for ever.
  player.setTracks({dir.filePath(QStringLiteral("a.mp3")).toUtf8(), dir.filePath(QStringLiteral("b.mp3")).toUtf8()});
  player.fadeIn(0.25);
  EXPECT_TRUE(waitFor([&] { return player.trackIndex() == -1; }));
}

}  // namespace
}  // namespace melvora
