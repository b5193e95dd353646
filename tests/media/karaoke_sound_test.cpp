// Karaoke songs heard through the decoded sound (audio output "pcm"): a
// CD+G pair and a zipped pair sound their MP3, the singer's key moves the
// pitch and not the tempo while the channel choice holds, and a second
// sound track replaces the first.
#include "media/mpvplayer.h"
#include "tests/support/quietplayer.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/testmedia.h"
#include "tests/support/wait.h"
#include "tests/support/wavsound.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace melvora {
namespace {

using test::waitFor;

// Plays what `open` opens to its end with the sound decoded to `wav`, and
// reads that sound back.
test::Stereo decode(const QString& wav, const std::function<void(MpvPlayer&)>& open) {
  {
    MpvPlayer::Options options;
    options.audioOutput = QStringLiteral("pcm");
    options.audioFile = wav;
    options.videoOutput = QStringLiteral("null");
    options.extra = {{QStringLiteral("audio-format"), QStringLiteral("s16")},
                     {QStringLiteral("audio-channels"), QStringLiteral("stereo")}};
    MpvPlayer player(options);
    open(player);
    if (!waitFor([&] { return player.duration().has_value(); })) {
      ADD_FAILURE() << "the song did not load";
      return {};
    }
    const double length = *player.duration();
    EXPECT_TRUE(waitFor([&] { return player.currentPosition() >= length - 0.2; }, 20000)) << "played to the end";
  }  // ending the engine finishes the wav file
  EXPECT_TRUE(waitForMpvEngines(10000));
  return test::readWav(wav);
}

// The frequency that is loudest in a stretch, to a tenth of a hertz.
double loudestHz(const std::vector<double>& samples, std::size_t from, std::size_t count, int rate) {
  double best = 0, bestLevel = -1;
  auto scan = [&](double low, double high, double step) {
    for (double hz = low; hz <= high; hz += step) {
      const double level = test::toneLevel(samples, from, count, rate, hz);
      if (level > bestLevel) {
        bestLevel = level;
        best = hz;
      }
    }
  };
  scan(200, 1400, 2.0);
  const double coarse = best;
  scan(coarse - 2.0, coarse + 2.0, 0.1);
  return best;
}

// One second late in the song, clear of its end.
std::size_t lateStretch(const test::Stereo& sound) {
  const std::size_t rate = static_cast<std::size_t>(sound.rate);
  return sound.left.size() > 2 * rate ? sound.left.size() - rate - rate / 4 : 0;
}

TEST(KaraokeSound, APairAndAZippedPairSoundTheirMp3) {
  QTemporaryDir dir;
  const QDir d(dir.path());
  ASSERT_TRUE(test::writeCdg(d.filePath(QStringLiteral("Song.cdg")), {4.0, 0.5, 3.5}));
  ASSERT_FALSE(test::makeTone(dir.path(), QStringLiteral("SONG"), 660, 4.0).isEmpty());
  const QString zip = d.filePath(QStringLiteral("zipped.zip"));
  ASSERT_TRUE(test::writeZip(zip, {{"Karaoke/Song.cdg", d.filePath(QStringLiteral("Song.cdg"))},
                                   {"Karaoke/Song.mp3", d.filePath(QStringLiteral("SONG.mp3"))}}));
  const QString chosen[] = {d.filePath(QStringLiteral("Song.cdg")), d.filePath(QStringLiteral("SONG.mp3")), zip};
  int n = 0;
  for (const QString& path : chosen) {
    SCOPED_TRACE(path.toStdString());
    const test::Stereo sound = decode(d.filePath(QStringLiteral("out%1.wav").arg(n++)), [&](MpvPlayer& player) {
      player.setURL(path);
      EXPECT_EQ(player.currentURL(), path) << "the name stays the one chosen";
    });
    ASSERT_GT(sound.rate, 0);
    const std::size_t from = static_cast<std::size_t>(sound.rate);
    const double tone = test::toneLevel(sound.left, from, sound.rate / 2, sound.rate, 660);
    EXPECT_GT(tone, 0.003) << "the mp3's tone is heard";
    EXPECT_NEAR(static_cast<double>(sound.left.size()) / sound.rate, 4.0, 0.3);
  }
}

TEST(KaraokeSound, TheKeyMovesThePitchNotTheTempoAndTheChannelChoiceHolds) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // set in turn once the song is loaded
    int balance;
    bool newSongAfter;  // another song opened after the key was set
    double leftHz, rightHz;
  };
  // The clip records 440 Hz on the left and 1000 Hz on the right.
  const Case cases[] = {
      {"key +2", {2}, 0, false, 493.9, 1122.5},
      {"key -3, changed in place, Mono L", {-1, -3}, -100, false, 370.0, 370.0},
      {"a new song starts in its original key", {4}, 0, true, 440.0, 1000.0},
  };
  test::ClipRecipe spec;
  spec.seconds = 3.0;
  const QString clip = test::sharedClip(spec);
  ASSERT_FALSE(clip.isEmpty());
  QTemporaryDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Stereo sound = decode(dir.filePath(QStringLiteral("key%1.wav").arg(n++)), [&](MpvPlayer& player) {
      // The pcm output runs faster than real time: hold the song until the
      // key is set.
      player.setURL(clip);
      player.pause();
      ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
      player.setBalance(c.balance);
      for (int key : c.keys) player.setKey(key);
      EXPECT_EQ(player.key(), c.keys.back());
      if (c.newSongAfter) {
        player.setURL(clip);
        EXPECT_EQ(player.key(), 0);
        player.pause();
        ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
      }
      player.play();
    });
    ASSERT_GT(sound.rate, 0);
    // (With a song before it, the sound holds that song's start too.)
    if (!c.newSongAfter) {
      EXPECT_NEAR(static_cast<double>(sound.left.size()) / sound.rate, 3.0, 0.2) << "the tempo is unchanged";
    }
    const std::size_t from = lateStretch(sound);
    EXPECT_NEAR(loudestHz(sound.left, from, sound.rate, sound.rate), c.leftHz, c.leftHz * 0.01);
    EXPECT_NEAR(loudestHz(sound.right, from, sound.rate, sound.rate), c.rightHz, c.rightHz * 0.01);
  }
}

// A song's level must not move with its key: a flute, a synth line or a
// whistle is a tone, and a key shift that thinned high tones took the
// tune out of the room.
TEST(KaraokeSound, AKeyChangeKeepsATonesLevel) {
  QTemporaryDir dir;
  const int tones[] = {440, 1000, 2000, 3500};
  const int keys[] = {2, -2, 6};
  for (int hz : tones) {
    const QString song = test::makeTone(dir.path(), QStringLiteral("tone%1").arg(hz), hz, 3.0, QStringLiteral("wav"));
    ASSERT_FALSE(song.isEmpty());
    auto levelAt = [&](int key) {
      const test::Stereo sound =
          decode(dir.filePath(QStringLiteral("level%1_%2.wav").arg(hz).arg(key + 10)), [&](MpvPlayer& player) {
            player.setURL(song);
            player.pause();
            ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
            player.setKey(key);
            player.play();
          });
      // The whole sound is the shifted tone (the pitch itself is checked
      // above), so its power is the tone's level.
      if (sound.rate == 0) return 0.0;
      const std::size_t from = lateStretch(sound);
      const std::size_t to = std::min(sound.left.size(), from + std::size_t(sound.rate));
      double power = 0.0;
      for (std::size_t i = from; i < to; ++i) power += sound.left[i] * sound.left[i];
      return to > from ? std::sqrt(power / double(to - from)) : 0.0;
    };
    const double original = levelAt(0);
    ASSERT_GT(original, 0.01) << hz << " Hz is heard in its own key";
    for (int key : keys) {
      SCOPED_TRACE(testing::Message() << hz << " Hz at key " << key);
      const double db = 20.0 * std::log10(std::max(levelAt(key), 1e-9) / original);
      EXPECT_NEAR(db, 0.0, 1.0) << "the level in dB against the original key";
    }
  }
}

TEST(KaraokeSound, TheTempoChangesTheLengthNotThePitchWithAnyKey) {
  struct Case {
    const char* name;
    int tempo;
    int key;
    bool newSongAfter;  // another song opened after the tempo was set
    double seconds;     // of sound put out for a 3 s clip
    double leftHz;
  };
  const Case cases[] = {
      {"120 %", 120, 0, false, 2.5, 440.0},
      {"80 % at key +2", 80, 2, false, 3.75, 493.9},
      {"a new song starts at 100 %", 110, 0, true, 3.0, 440.0},
  };
  test::ClipRecipe spec;
  spec.seconds = 3.0;
  const QString clip = test::sharedClip(spec);
  ASSERT_FALSE(clip.isEmpty());
  QTemporaryDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Stereo sound = decode(dir.filePath(QStringLiteral("tempo%1.wav").arg(n++)), [&](MpvPlayer& player) {
      // Set as the song opens: the output, faster than real time, would
      // otherwise have much of the song decoded at the old tempo already.
      player.setURL(clip);
      player.setTempo(c.tempo + 2);  // not a step: kept as asked, within range
      player.setTempo(c.tempo);
      EXPECT_EQ(player.tempo(), c.tempo);
      player.pause();
      ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
      player.setKey(c.key);
      if (c.newSongAfter) {
        QSignalSpy told(&player, &MpvPlayer::tempoChanged);
        player.setURL(clip);
        EXPECT_EQ(player.tempo(), 100);
        EXPECT_EQ(told.count(), 1);
        player.pause();
        ASSERT_TRUE(waitFor([&] { return player.duration().has_value(); }));
      }
      player.play();
    });
    ASSERT_GT(sound.rate, 0);
    if (!c.newSongAfter) {
      EXPECT_NEAR(static_cast<double>(sound.left.size()) / sound.rate, c.seconds, 0.2);
      const std::size_t from = lateStretch(sound);
      EXPECT_NEAR(loudestHz(sound.left, from, sound.rate, sound.rate), c.leftHz, c.leftHz * 0.01);
      EXPECT_NEAR(loudestHz(sound.right, from, sound.rate, sound.rate), c.leftHz * 1000 / 440, c.leftHz * 0.03);
    }
  }
  MpvPlayer player(test::quietPlayer(test::Picture::None));
  player.setTempo(200);
  EXPECT_EQ(player.tempo(), kMaxTempo);
  player.setTempo(10);
  EXPECT_EQ(player.tempo(), kMinTempo);
}

TEST(KaraokeSound, ChoosingTheOtherSoundTrackChangesTheTone) {
  QTemporaryDir dir;
  const QString file = test::makeTwoTrackFile(dir.path(), QStringLiteral("two"), 440, 660, 3.0);
  ASSERT_FALSE(file.isEmpty());
  struct Case {
    int track;  // 0: as opened
    int heard, gone;
  };
  const Case cases[] = {{0, 440, 660}, {2, 660, 440}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    const test::Stereo sound = decode(dir.filePath(QStringLiteral("track%1.wav").arg(c.track)), [&](MpvPlayer& player) {
      player.setURL(file);
      player.pause();
      ASSERT_TRUE(waitFor([&] {
        const QList<MpvPlayer::AudioTrack> tracks = player.audioTracks();
        return player.duration().has_value() && tracks.size() == 2 && (tracks[0].selected || tracks[1].selected);
      }));
      const QList<MpvPlayer::AudioTrack> tracks = player.audioTracks();
      EXPECT_EQ(tracks[0].title, QStringLiteral("Guide vocal"));
      EXPECT_EQ(tracks[1].title, QStringLiteral("Instrumental"));
      EXPECT_EQ(tracks[1].language, QStringLiteral("eng"));
      EXPECT_TRUE(tracks[0].selected);
      if (c.track != 0) {
        player.setAudioTrack(c.track);
        EXPECT_TRUE(waitFor([&] { return player.audioTracks()[1].selected; }));
      }
      player.play();
    });
    ASSERT_GT(sound.rate, 0);
    const std::size_t from = lateStretch(sound);
    const double heard = test::toneLevel(sound.left, from, sound.rate, sound.rate, c.heard);
    EXPECT_GT(heard, 0.003);
    EXPECT_LT(test::toneLevel(sound.left, from, sound.rate, sound.rate, c.gone), heard / 30.0);
  }
}

TEST(KaraokeSound, AZipWithoutASongIsAnUnplayableFile) {
  QTemporaryDir dir;
  const QString notes = dir.filePath(QStringLiteral("notes.txt"));
  {
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Table 12 after the break.\n");
  }
  const QString zip = dir.filePath(QStringLiteral("no song.zip"));
  ASSERT_TRUE(test::writeZip(zip, {{"notes.txt", notes}, {"../x.cdg", notes}}));
  test::ClipRecipe spec;
  spec.seconds = 2.0;
  const QString clip = test::sharedClip(spec);
  MpvPlayer player(test::quietPlayer(test::Picture::None));
  player.setURL(clip);
  ASSERT_TRUE(waitFor([&] { return player.currentPosition() > 0.3; }));

  player.setURL(zip);
  EXPECT_EQ(player.currentURL(), zip);
  EXPECT_FALSE(player.isLoading());
  EXPECT_FALSE(player.isPlaying());
  EXPECT_FALSE(player.duration().has_value());
  EXPECT_EQ(player.currentPosition(), 0.0);
  EXPECT_TRUE(waitFor([&] { return !test::processHolds(clip); }, 3000)) << "the song before is let go";

  player.setURL(clip);
  EXPECT_TRUE(waitFor([&] { return player.currentPosition() > 0.3; })) << "the next song plays as usual";
}

// The volume is an amplitude: 100 plays the file at its own level, and the
// design start value 50 at half of it, 6 dB down (libmpv's own cubic scale
// put 50 at 18 dB down).
TEST(PlayerVolume, FiftyIsHalfTheFilesAmplitudeAndAHundredItsOwnLevel) {
  QTemporaryDir dir;
  const QString tone = test::makeTone(dir.path(), QStringLiteral("tone"), 440, 3.0, QStringLiteral("wav"));
  ASSERT_FALSE(tone.isEmpty());
  const auto level = [](const test::Stereo& sound) {
    // A stretch in the middle, clear of the start and the end.
    const std::size_t from = static_cast<std::size_t>(sound.rate);
    const std::size_t count = static_cast<std::size_t>(sound.rate) / 2;
    return sound.left.size() < from + count ? 0.0 : test::toneLevel(sound.left, from, count, sound.rate, 440);
  };
  const double file = level(test::readWav(tone));
  ASSERT_GT(file, 0.05);

  struct Case {
    std::optional<int> volume;  // none: the start value, untouched
    double decibels;            // expected against the file
  };
  for (const Case& c : {Case{std::nullopt, -6.02}, Case{100, 0.0}, Case{50, -6.02}, Case{25, -12.04}}) {
    SCOPED_TRACE(c.volume ? c.volume.value() : -1);
    const QString wav = dir.filePath(QStringLiteral("out.wav"));
    const test::Stereo heard = decode(wav, [&](MpvPlayer& player) {
      if (c.volume) player.setVolume(*c.volume);
      player.setURL(tone);
    });
    const double decibels = 20.0 * std::log10(level(heard) / file);
    EXPECT_NEAR(decibels, c.decibels, 0.1);
  }
}

}  // namespace
}  // namespace melvora
