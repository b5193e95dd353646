// The loudness meter on songs made with ffmpeg: its figures against
// ffmpeg's own R128 measure of the same files, what it measures for CD+G
// pairs and zips, hostile files, and cancelling.
#include "common/pathcodec.h"
#include "loudness/loudnessmeter.h"
#include "songfile/songsource.h"
#include "tests/support/karaokemedia.h"
#include "tests/support/loudsongs.h"
#include "tests/support/testmedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#include <gtest/gtest.h>

namespace melvora {
namespace {

// The flag stays false, so each measure runs to its end; cancelling is tested last, with flags
// that are set before the start or midway.
const std::atomic_bool kNeverCancelled{false};

// The meter takes paths as bytes, so each QString path is converted with pathToBytes first.
LoudnessResult measureSong(const QString& path) {
  return measureSongLoudness(pathToBytes(path), kNeverCancelled);
}

// This succeeds only if the file opens and every byte is written. A short write fails the ASSERT
// around it instead of leaving a shorter file than the case describes.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file gives an empty array, the same as an empty file, so the joined and halved
// files built from it would just come out short.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A WAV file whose header says what a hostile file may say, followed by
// `frames` frames of a quiet tone (or of `fill` when given) in 32-bit float.
QByteArray floatWav(quint32 rate, quint16 channels, int frames, std::function<float(int)> fill = {}) {
  // Samples are interleaved, frames times channels of them, each appended as the 4 raw bytes of a
  // float.
  QByteArray data;
  for (int i = 0; i < frames * channels; ++i) {
    // The default index counts samples, not frames, so the channels of one frame get neighbouring
    // points of the sine rather than equal values.
    const float value = fill ? fill(i) : static_cast<float>(0.1 * std::sin(i * 0.05));
    data.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  const auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
  const auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
  // The RIFF size is 36 plus the data, because the 44-byte header minus the 8 bytes of "RIFF" and
  // the size field leaves 36. Format code 3 is IEEE float. The byte rate is rate × channels × 4,
  // and the block align is channels × 4: for 48 kHz stereo that gives 384000 and 8. Rate and
  // channels go in unchecked, so a header can claim 10 MHz or 200 channels.
  QByteArray wav = "RIFF" + le32(static_cast<quint32>(36 + data.size())) + "WAVEfmt " + le32(16) + le16(3) +
                   le16(channels) + le32(rate) + le32(rate * channels * 4) + le16(static_cast<quint16>(channels * 4)) +
                   le16(32) + "data" + le32(static_cast<quint32>(data.size()));
  return wav + data;
}

// Each test gets a fresh temporary folder, and path() names a file inside it.
class LoudnessMeterTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString path(const char* name) const { return QDir(dir_.path()).filePath(QString::fromUtf8(name)); }
};

TEST_F(LoudnessMeterTest, AgreesWithFfmpegOnSongsOfVeryDifferentLoudness) {
  struct Case {
    const char* name;
    test::LoudSongRecipe recipe;
  };
  // The second figure of each recipe is the length in seconds, checked below to within 0.1 s. An
  // optional sample rate and channel count follow the container.
  const Case cases[] = {
      {"loud master, peaks over full scale", {-8.0, 4.0, QStringLiteral("mp3")}},
      {"radio level, AAC", {-14.0, 4.0, QStringLiteral("m4a")}},
      {"quiet old transfer", {-26.0, 4.0, QStringLiteral("mp3")}},
      {"float wav at 48 kHz", {-20.0, 4.0, QStringLiteral("wav"), 48000}},
      {"FLAC at 96 kHz (oversampled twice)", {-18.0, 4.0, QStringLiteral("mkv"), 96000}},
      {"mono, heard on both speakers", {-16.0, 4.0, QStringLiteral("mp3"), 44100, 1}},
      {"5.1, surrounds weighted, LFE left out", {-20.0, 4.0, QStringLiteral("m4a"), 48000, 6}},
  };
  double loudest = -100.0, quietest = 0.0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString song = test::makeLoudSong(dir_.path(), QStringLiteral("song%1").arg(++n), c.recipe);
    ASSERT_FALSE(song.isEmpty());
    // The second argument is true only for the one-channel recipe.
    const std::optional<test::R128Figures> reference = test::ffmpegR128(song, c.recipe.channels == 1);
    ASSERT_TRUE(reference);
    const LoudnessResult result = measureSong(song);
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_NEAR(result.measure.integratedLufs, reference->integratedLufs, 0.5);
    EXPECT_NEAR(result.measure.truePeakDbtp, reference->truePeakDbtp, 0.5);
    EXPECT_NEAR(result.measure.seconds, c.recipe.seconds, 0.1);
    loudest = std::max(loudest, result.measure.integratedLufs);
    quietest = std::min(quietest, result.measure.integratedLufs);
  }
  // The recipes aim from -8 to -26 LUFS. This check makes sure the songs that were made really
  // span such a range.
  EXPECT_GT(loudest - quietest, 15.0) << "the songs differ as real masters do";
}

TEST_F(LoudnessMeterTest, MeasuresWhatPlaysForPairsAndZips) {
  const QString mp3 = test::makeLoudSong(dir_.path(), QStringLiteral("Duet"), {-12.0, 4.0});
  const QString m4a = test::makeLoudSong(dir_.path(), QStringLiteral("Ballad"), {-22.0, 4.0, QStringLiteral("m4a")});
  ASSERT_FALSE(mp3.isEmpty());
  ASSERT_FALSE(m4a.isEmpty());
  const QString cdg = path("Duet.cdg");
  // The picture is named like the MP3 beside it, so that the two form a pair.
  ASSERT_TRUE(test::writeCdg(cdg, {4.0}));
  const LoudnessResult sound = measureSong(mp3);
  const LoudnessResult ballad = measureSong(m4a);
  // These two measures are the references. The cases below must match them exactly, because the
  // same sound is decoded whatever wraps it.
  ASSERT_TRUE(sound.ok() && ballad.ok());

  QTemporaryDir zips;
  const QString stored = QDir(zips.path()).filePath(QStringLiteral("pair.zip"));
  const QString deflated = QDir(zips.path()).filePath(QStringLiteral("pair deflated.zip"));
  // An M4A from ffmpeg keeps its index at the end: read from a zip, the
  // demuxer seeks there and back.
  const QString indexAtEnd = QDir(zips.path()).filePath(QStringLiteral("ballad.zip"));
  ASSERT_TRUE(test::writeZip(stored, {{"Duet.cdg", cdg}, {"Duet.mp3", mp3}}));
  ASSERT_TRUE(test::writeZip(deflated, {{"Duet.cdg", cdg}, {"Duet.mp3", mp3}}, true));
  // The zip holds a member that is not a song ahead of the song, which sits in a subfolder. The
  // meter must choose the song among the members and read an index that lies at the end of the
  // file.
  ASSERT_TRUE(test::writeZip(indexAtEnd, {{"notes.txt", cdg}, {"songs/Ballad.m4a", m4a}}, true));
  // The folder is listed before and after measuring, to show that zipped members are read in place
  // and that nothing is written beside the zip.
  const QStringList zipFolderBefore = QDir(zips.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

  struct Case {
    const char* name;
    QString chosen;
    // This is a reference to sound or ballad, both of which outlive the array.
    const LoudnessResult& expected;
  };
  const Case cases[] = {
      {"the picture of a pair: its MP3", cdg, sound},
      {"the MP3 of a pair", mp3, sound},
      {"a pair stored in a zip", stored, sound},
      {"a pair deflated in a zip", deflated, sound},
      {"a song whose index is at its end, in a zip", indexAtEnd, ballad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoudnessResult result = measureSong(c.chosen);
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_EQ(result.measure, c.expected.measure);
  }
  EXPECT_EQ(QDir(zips.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), zipFolderBefore)
      << "nothing extracted";

  // For a pair, both the source and the file are the MP3. For a zip, the source is a URL to the
  // member and the file is the zip itself.
  const SongSound pair = songSound(pathToBytes(cdg));
  EXPECT_EQ(pair.source, pathToBytes(mp3));
  EXPECT_EQ(pair.file, pathToBytes(mp3));
  const SongSound zipped = songSound(pathToBytes(deflated));
  EXPECT_EQ(zipped.source, archiveMemberUrl(pathToBytes(deflated), "Duet.mp3"));
  EXPECT_EQ(zipped.file, pathToBytes(deflated)) << "a zipped song changes with its zip";
}

TEST_F(LoudnessMeterTest, HostileFilesEndInAnErrorNeverACrash) {
  const QString song = test::makeLoudSong(dir_.path(), QStringLiteral("song"), {-14.0, 4.0, QStringLiteral("m4a")});
  ASSERT_FALSE(song.isEmpty());
  ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc2=size=160x120:rate=10:duration=2"), QStringLiteral("-an")},
                              path("silent film.mp4")));
  // A fixed seed makes the same noise on every run.
  std::mt19937 random(22);
  QByteArray noise(64 * 1024, '\0');
  std::generate(noise.begin(), noise.end(), [&] { return static_cast<char>(random()); });
  ASSERT_TRUE(writeFile(path("noise.mp3"), noise));
  ASSERT_TRUE(writeFile(path("noise.zip"), noise));
  ASSERT_TRUE(writeFile(path("empty.mp3"), QByteArray()));
  // These are the first 2000 bytes of an M4A whose index sits at its end, so the cut file has no
  // index.
  ASSERT_TRUE(writeFile(path("header only.m4a"), readFile(song).left(2000)));
  ASSERT_TRUE(test::writeCdg(path("lonely.cdg"), {2.0}));
  ASSERT_TRUE(test::writeZip(path("cover only.zip"), {{"cover.jpg", path("lonely.cdg")}}));
  // Both headers are well formed and only their rates are out of range: 10 MHz above, and 4 kHz
  // below.
  ASSERT_TRUE(writeFile(path("ten megahertz.wav"), floatWav(10000000, 2, 4800)));
  ASSERT_TRUE(writeFile(path("telephone too slow.wav"), floatWav(4000, 2, 4000)));
  // Every thousandth sample, at index 7 in each thousand, is infinite and the rest are 0.1, so the
  // file decodes but cannot be measured.
  ASSERT_TRUE(writeFile(path("infinity.wav"), floatWav(48000, 2, 48000, [](int i) {
                          return i % 1000 == 7 ? std::numeric_limits<float>::infinity() : 0.1f;
                        })));
  ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("a folder.mp3")));
  // Opening a FIFO that has no writer for reading can wait forever, so these cases also prove that
  // the meter does not block on them.
  ASSERT_EQ(::mkfifo(pathToBytes(path("pipe.mp3")).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(pathToBytes(path("pipe.zip")).constData(), 0600), 0);

  struct Case {
    const char* name;
    QString chosen;
    LoudnessError expected;
  };
  const Case cases[] = {
      {"missing", path("missing.mp3"), LoudnessError::Unreadable},
      {"a folder", path("a folder.mp3"), LoudnessError::Unreadable},
      {"a FIFO with no writer (must not block)", path("pipe.mp3"), LoudnessError::Unreadable},
      {"a FIFO named .zip", path("pipe.zip"), LoudnessError::Unreadable},
      {"zero bytes", path("empty.mp3"), LoudnessError::Corrupt},
      {"random bytes named .mp3", path("noise.mp3"), LoudnessError::Corrupt},
      {"random bytes named .zip", path("noise.zip"), LoudnessError::Corrupt},
      {"cut before its index", path("header only.m4a"), LoudnessError::Corrupt},
      {"a sound that is infinite", path("infinity.wav"), LoudnessError::Corrupt},
      {"a video without sound", path("silent film.mp4"), LoudnessError::NoSound},
      {"a CD+G picture without its MP3", path("lonely.cdg"), LoudnessError::NoSound},
      {"a zip without a song", path("cover only.zip"), LoudnessError::NoSound},
      {"a rate of ten megahertz", path("ten megahertz.wav"), LoudnessError::Unsupported},
      {"a rate below what plays", path("telephone too slow.wav"), LoudnessError::Unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoudnessResult result = measureSong(c.chosen);
    EXPECT_EQ(result.error, c.expected) << result.reason.toStdString();
    // Every error must carry a reason that can be shown.
    EXPECT_FALSE(result.reason.isEmpty());
  }

  // measureSoundLoudness takes a sound source directly, like songSound().source. The first URL
  // names a member missing from a real zip; the second names a member of a FIFO.
  const QByteArray gone = archiveMemberUrl(pathToBytes(path("cover only.zip")), "gone.mp3");
  EXPECT_EQ(measureSoundLoudness(gone, kNeverCancelled).error, LoudnessError::Unreadable);
  const QByteArray piped = archiveMemberUrl(pathToBytes(path("pipe.zip")), "song.mp3");
  EXPECT_EQ(measureSoundLoudness(piped, kNeverCancelled).error, LoudnessError::Unreadable);
}

TEST_F(LoudnessMeterTest, ChannelCountsBeyondSurroundAreMeasuredOrRefused) {
  // Nothing the player meets, but a header may claim it: mixed down to
  // stereo where a layout is known, refused where none is, never a crash.
  for (const quint16 channels : {quint16(16), quint16(64), quint16(200)}) {
    SCOPED_TRACE(channels);
    const QString wav = path("many.wav");
    ASSERT_TRUE(writeFile(wav, floatWav(48000, channels, 4800)));
    const LoudnessResult result = measureSong(wav);
    // Either outcome passes. When the file is measured, 4800 frames at 48 kHz must last 0.1 s.
    if (result.ok()) {
      EXPECT_TRUE(std::isfinite(result.measure.integratedLufs));
      EXPECT_NEAR(result.measure.seconds, 0.1, 0.01);
    } else {
      EXPECT_TRUE(result.error == LoudnessError::Unsupported || result.error == LoudnessError::Corrupt)
          << result.reason.toStdString();
    }
  }
}

TEST_F(LoudnessMeterTest, EveryRateFromTelephoneToStudioMeasuresTheSame) {
  // A 1 kHz tone at -20 dBFS in both channels reads -20 LUFS and -20 dBTP
  // however it is sampled: measured as it is up to 192 kHz, brought down
  // above that.
  for (const quint32 rate : {8000u, 44100u, 96000u, 192000u, 384000u, 768000u}) {
    SCOPED_TRACE(rate);
    const QString wav = path("tone.wav");
    // Dividing i by 2 gives the frame, so both channels carry the same sample. The amplitude of
    // 0.1 is -20 dBFS, and frames equal the rate, so each file lasts one second.
    ASSERT_TRUE(writeFile(wav, floatWav(rate, 2, static_cast<int>(rate), [rate](int i) {
                            return static_cast<float>(0.1 * std::sin(2 * M_PI * 1000.0 * (i / 2) / rate));
                          })));
    const LoudnessResult result = measureSong(wav);
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_NEAR(result.measure.integratedLufs, -20.0, 0.2);
    EXPECT_NEAR(result.measure.truePeakDbtp, -20.0, 0.2);
    EXPECT_NEAR(result.measure.seconds, 1.0, 0.01);
  }
}

TEST_F(LoudnessMeterTest, ASoundThatChangesRateMidwayIsMeasuredWhole) {
  // Two MP3s end to end, 44.1 then 48 kHz: one stream whose frames change rate.
  const QString first = test::makeLoudSong(dir_.path(), QStringLiteral("first"), {-14.0, 3.0});
  // The first song has the default rate and the second 48 kHz, each 3 s long, for 6 s in all.
  const QString second = test::makeLoudSong(dir_.path(), QStringLiteral("second"), {-14.0, 3.0, QStringLiteral("mp3"), 48000});
  ASSERT_FALSE(first.isEmpty() || second.isEmpty());
  ASSERT_TRUE(writeFile(path("joined.mp3"), readFile(first) + readFile(second)));
  const LoudnessResult result = measureSong(path("joined.mp3"));
  ASSERT_TRUE(result.ok()) << result.reason.toStdString();
  EXPECT_NEAR(result.measure.seconds, 6.0, 0.15);
  // Both halves aim at -14 LUFS, so the whole should read about as loud as the first alone.
  EXPECT_NEAR(result.measure.integratedLufs, measureSong(first).measure.integratedLufs, 0.5);
}

TEST_F(LoudnessMeterTest, ASongThatBreaksOffIsMeasuredUpToTheBreak) {
  const QString song = test::makeLoudSong(dir_.path(), QStringLiteral("whole"), {-14.0, 4.0});
  ASSERT_FALSE(song.isEmpty());
  const QByteArray bytes = readFile(song);
  // Half the bytes of a 4 s MP3 should decode to about 2 s, within 0.3 s.
  ASSERT_TRUE(writeFile(path("half.mp3"), bytes.left(bytes.size() / 2)));
  const LoudnessResult result = measureSong(path("half.mp3"));
  ASSERT_TRUE(result.ok()) << result.reason.toStdString();
  EXPECT_NEAR(result.measure.seconds, 2.0, 0.3);
  EXPECT_NEAR(result.measure.integratedLufs, measureSong(song).measure.integratedLufs, 0.5);
}

TEST_F(LoudnessMeterTest, CancellingStopsWithinAPacket) {
  // With the flag already set, the measure must return Cancelled without measuring.
  const std::atomic_bool cancelledBefore{true};
  // The song is 120 s long, so that a whole measure takes long enough to time.
  const QString song = test::makeLoudSong(dir_.path(), QStringLiteral("long"), {-14.0, 120.0});
  ASSERT_FALSE(song.isEmpty());
  EXPECT_EQ(measureSongLoudness(pathToBytes(song), cancelledBefore).error, LoudnessError::Cancelled);

  QElapsedTimer whole;
  whole.start();
  ASSERT_TRUE(measureSong(song).ok());
  // Timing a whole measure on this machine makes the bound below scale with its speed.
  const qint64 wholeMs = whole.elapsed();

  // Cancelled a quarter of the way in, it must stop long before the rest
  // could have been measured.
  std::atomic_bool cancel{false};
  LoudnessResult result;
  QElapsedTimer sinceCancel;
  // The thread writes result, and join() orders that write before the checks below read it.
  std::thread measuring([&] { result = measureSongLoudness(pathToBytes(song), cancel); });
  std::this_thread::sleep_for(std::chrono::milliseconds(wholeMs / 4));
  sinceCancel.start();
  cancel = true;
  measuring.join();
  EXPECT_EQ(result.error, LoudnessError::Cancelled);
  // For example, if the whole measure took 800 ms, the flag is set 200 ms in and the measure must
  // stop within 200 ms, well before the remaining 600 ms of work.
  EXPECT_LT(sinceCancel.elapsed(), wholeMs / 4) << "whole measure: " << wholeMs << " ms";
}

}  // namespace
}  // namespace melvora
