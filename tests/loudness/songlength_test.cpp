// A song's length as the rotation's wait estimate reads it: from what plays
// (a pair's MP3, the song inside a zip), in the background.
#include "loudness/songlength.h"

#include "common/pathcodec.h"
#include "tests/support/karaokemedia.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace melvora {
namespace {

TEST(SongLength, ReadFromWhatPlays) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A 7-second 440 Hz tone as Pair.mp3, paired with a 2-second CD+G, so a length of 7 shows the
  // sound was read.
  const QString tone = test::makeTone(dir.path(), QStringLiteral("Pair"), 440, 7.0);
  ASSERT_FALSE(tone.isEmpty());
  ASSERT_TRUE(test::writeCdg(dir.filePath(QStringLiteral("Pair.cdg")), {2.0}));
  ASSERT_TRUE(test::writeZip(dir.filePath(QStringLiteral("Zipped.zip")),
                             {{"Zipped.cdg", dir.filePath(QStringLiteral("Pair.cdg"))}, {"Zipped.mp3", tone}}));
  QFile junk(dir.filePath(QStringLiteral("junk.mp4")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // 4096 bytes of one value: a file with a video name that holds no media.
  junk.write(QByteArray(4096, '\x5a'));
  junk.close();

  struct Case {
    const char* name;
    std::optional<double> seconds;
  };
  const Case cases[] = {{"Pair.mp3", 7.0}, {"Pair.cdg", 7.0},  // the sound's length, not the picture's
                        {"Zipped.zip", 7.0}, {"junk.mp4", std::nullopt}, {"missing.avi", std::nullopt}};
  // The cancel flag is never set, so every read runs to its end.
  const std::atomic_bool never{false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<double> seconds = readSongLength(pathToBytes(dir.filePath(QString::fromUtf8(c.name))), never);
    // Whether a length was found must match before the value is compared.
    ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
    if (seconds) {
      EXPECT_NEAR(*seconds, *c.seconds, 0.1);
    }
  }

  SongLengths lengths;
  QSignalSpy known(&lengths, &SongLengths::lengthKnown);
  const QByteArray pair = pathToBytes(dir.filePath(QStringLiteral("Pair.cdg")));
  // The first call starts a background read and returns nothing; the second, while that read is
  // pending, starts no other, so lengthKnown fires once and later calls return the stored length.
  EXPECT_FALSE(lengths.length(pair).has_value()) << "read in the background, never at once";
  EXPECT_FALSE(lengths.length(pair).has_value());
  ASSERT_TRUE(known.wait(10000));
  EXPECT_EQ(known.count(), 1) << "asked twice, read once";
  ASSERT_TRUE(lengths.length(pair).has_value());
  EXPECT_NEAR(*lengths.length(pair), 7.0, 0.1);
}

}  // namespace
}  // namespace melvora
