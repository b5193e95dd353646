// Even loudness heard through the decoded sound (audio output "pcm"):
// songs mastered at very different loudness come out of the player close
// to the target, measured with the program's own R128 meter; with
// levelling off they keep their spread; the gain holds with the channel
// choice and the key, and changes in place when turned off mid-song.
#include "loudness/levelling.h"
#include "loudness/loudnessmeter.h"
#include "media/mpvplayer.h"
#include "tests/support/loudsongs.h"
#include "tests/support/wait.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace melvora {
namespace {

using test::waitFor;

std::optional<LoudnessMeasure> measureFile(const QString& path) {
  const std::atomic_bool never{false};
  const LoudnessResult result = measureSongLoudness(path.toUtf8(), never);
  if (!result.ok()) return std::nullopt;
  return result.measure;
}

// Plays `song` to its end through the player with the sound decoded to
// `wav`; `before` runs while it is held paused at its start.
void decode(const QString& song, const QString& wav, const std::function<double(const QString&)>& gainFor,
            bool levellingOn, const std::function<void(MpvPlayer&)>& before = {}) {
  {
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("pcm");
    options.audioFile = wav;
    options.videoOutput = QStringLiteral("null");
    options.extra = {{QStringLiteral("audio-format"), QStringLiteral("floatp")},
                     {QStringLiteral("audio-channels"), QStringLiteral("stereo")}};
    MpvPlayer player(options);
    player.setLevelling(gainFor);
    player.setLevellingOn(levellingOn);
    // The file's own level, so the target is what comes out.
    player.setVolume(100);
    player.setURL(song);
    player.pause();
    ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); })) << "the song loaded";
    if (before) before(player);
    player.play();
    const double length = *player.duration();
    ASSERT_TRUE(waitFor([&] { return player.currentPosition() >= length - 0.2; }, 30000)) << "played to the end";
  }  // ending the engine finishes the wav file
  ASSERT_TRUE(waitForMpvEngines(10000));
}

class LevellingSound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    for (double lufs : {-8.0, -14.0, -26.0}) {
      test::LoudSongRecipe recipe;
      recipe.lufs = lufs;
      recipe.seconds = 6.0;
      const QString song = test::makeLoudSong(dir_->path(), QStringLiteral("song%1").arg(-lufs), recipe);
      ASSERT_FALSE(song.isEmpty());
      const std::optional<LoudnessMeasure> measure = measureFile(song);
      ASSERT_TRUE(measure.has_value());
      songs_->append(song);
      measures_->insert(song, *measure);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static double gainFor(const QString& url) {
    const auto found = measures_->constFind(url);
    return found == measures_->cend() ? 0.0 : levellingGainDb(*found);
  }

  // The integrated loudness of what the player put out for each song.
  static QList<double> played(bool levellingOn, const QString& tag) {
    QList<double> out;
    int n = 0;
    for (const QString& song : *songs_) {
      const QString wav = dir_->filePath(QStringLiteral("%1%2.wav").arg(tag).arg(n++));
      decode(song, wav, &gainFor, levellingOn);
      const std::optional<LoudnessMeasure> measure = measureFile(wav);
      EXPECT_TRUE(measure.has_value()) << wav.toStdString();
      out.append(measure ? measure->integratedLufs : 0.0);
    }
    return out;
  }

  static double spread(const QList<double>& values) {
    return *std::max_element(values.begin(), values.end()) - *std::min_element(values.begin(), values.end());
  }

  static inline QTemporaryDir* dir_ = nullptr;
  static inline auto* songs_ = new QStringList;
  static inline auto* measures_ = new QHash<QString, LoudnessMeasure>;
};

TEST_F(LevellingSound, SongsOfVeryDifferentLoudnessComeOutEven) {
  const QList<double> levelled = played(true, QStringLiteral("on"));
  const QList<double> plain = played(false, QStringLiteral("off"));
  ASSERT_EQ(levelled.size(), 3);
  ASSERT_EQ(plain.size(), 3);
  EXPECT_GE(spread(plain), 15.0) << "off, the songs keep their own loudness";
  EXPECT_LE(spread(levelled), 1.5) << "on, they come out within a small spread";
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double gain = gainFor(songs_->at(i));
    // The loud masters are brought down to the target; the quiet one is
    // lifted as far as its peaks allow (at most 12 dB).
    EXPECT_NEAR(levelled[i] - plain[i], gain, 0.6) << "the gain heard is the rule's";
  }
  EXPECT_NEAR(levelled[0], kSongTargetLufs, 1.0);
  EXPECT_NEAR(levelled[1], kSongTargetLufs, 1.0);
}

TEST_F(LevellingSound, TheGainHoldsWithTheChannelChoiceAndTheKeyAndGoesWhenTurnedOff) {
  const QString loud = songs_->at(0);
  const QString plainWav = dir_->filePath(QStringLiteral("ref.wav"));
  decode(loud, plainWav, &gainFor, false);
  const double plain = measureFile(plainWav).value_or(LoudnessMeasure{}).integratedLufs;

  struct Case {
    const char* name;
    std::function<void(MpvPlayer&)> before;
    double expectedChange;  // against the song played plainly, in dB
  };
  const double gain = gainFor(loud);
  const Case cases[] = {
      {"with Mono L and a key", [](MpvPlayer& p) {
         p.setBalance(-100);
         p.setKey(2);
       }, gain},
      {"turned off once loaded", [](MpvPlayer& p) { p.setLevellingOn(false); }, 0.0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString wav = dir_->filePath(QStringLiteral("case%1.wav").arg(n++));
    decode(loud, wav, &gainFor, true, c.before);
    const std::optional<LoudnessMeasure> measure = measureFile(wav);
    ASSERT_TRUE(measure.has_value());
    // Mono L of a song whose two channels carry the same mix stays as loud.
    EXPECT_NEAR(measure->integratedLufs - plain, c.expectedChange, 1.0);
  }
}

}  // namespace
}  // namespace melvora
